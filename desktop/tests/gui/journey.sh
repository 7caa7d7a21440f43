#!/usr/bin/env bash
# The whole journey of a user, in a real window with the real GTK dialogs, in English and then in German
# (the language the environment asks for at a first start): start without arguments, open a portrait
# with Ctrl+O (the path typed into the dialog), drag the chin handle, choose another document in the
# header, save the photo for online forms with Ctrl+S (a name typed without extension), the PDF sheet
# with Ctrl+P (the proposed name, in the folder of the first save), then choose A4 and save the JPEG
# sheet with its button. The files are then checked from outside (pixel sizes, the byte limit, the PDF's
# structure and page size), and so are the log and the toasts. Last, a save into a folder that cannot
# take the file (a full file system, or a read-only folder without root): the old file there stays
# whole, the failure toast shows and the log says why. Screenshots are kept as artefacts.
# Usage: journey.sh PATH_OF_TAVIMORO    (needs TAVIMORO_FIXTURES for a real portrait; 77 = skipped)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
if [[ -z ${TAVIMORO_FIXTURES:-} ]]; then
  echo "skipped: TAVIMORO_FIXTURES is not set, and this test needs a real portrait"
  exit 77
fi
portrait=$TAVIMORO_FIXTURES/heads/obama.jpg
gui_begin journey

full_mount=
cleanup() {
  [[ -n $full_mount ]] && umount "$full_mount" 2>/dev/null
  [[ -n ${GUI_WORK:-} ]] && chmod -R u+w "$GUI_WORK" 2>/dev/null
  gui_end
}
trap cleanup EXIT

# Colours of the light look (the start-up look without a desktop preference).
BRAND_BLUE=2F6FD6
HANDLE_GREEN=1F9D6B
TOAST_SUCCESS=1D2A4A
TOAST_ERROR=B45309
FIELD=F3F7FF  # the panel's fields: the window background inside the white card

count() { grep -Ec "$1" "$GUI_LOG" || true; }

window_size() { xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}'; }

# The visible windows whose name matches, one id a line.
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# answer_dialog NAME_REGEX [TEXT]: waits for the dialog, types TEXT over the proposed name (none: keeps
# it) and confirms with Enter.
answer_dialog() {
  local dialog
  dialog=$(gui_wait_window "$1" 20)
  sleep 0.6
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  if [[ -n ${2:-} ]]; then
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 15 "$2"
    sleep 0.2
  fi
  xdotool key --clearmodifiers Return
}

# Waits until no visible window matches.
wait_gone() {
  local i
  for i in $(seq 100); do
    [[ -z $(windows_named "$1") ]] && return 0
    sleep 0.1
  done
  gui_fail "the window named like $1 is still open"
}

# wait_count REGEX N: until the log has N lines matching.
wait_count() {
  local i
  for i in $(seq 300); do
    (($(count "$1") >= $2)) && return 0
    sleep 0.1
  done
  gui_fail "the log has $(count "$1") lines matching $1, not $2"
}

# The toast, 40 px above the window's bottom, whole inside the window and beside the column of cards:
# the output panel stays in sight and in reach.
wait_toast() {
  local toast size
  read -r -a toast <<<"$(gui_wait_toast "$1")"
  read -r -a size <<<"$(window_size)"
  gui_shot "$2"
  ((toast[0] > 0 && toast[2] < size[0])) || gui_fail "the toast ${toast[*]} leaves the window"
  ((toast[2] <= $(gui_cards_left))) || gui_fail "the toast ${toast[*]} covers the cards from $(gui_cards_left) on"
}

# The largest patch of a colour in a region: LEFT TOP RIGHT BOTTOM PIXELS.
largest() { gui_blobs "$@" | head -n 1; }

# The chin handle: the largest patch of its green on the left of the window (the dot).
chin_dot() {
  local size patch
  read -r -a size <<<"$(window_size)"
  patch=$(largest "$HANDLE_GREEN" 12 0 60 $((size[0] * 58 / 100)) "${size[1]}")
  [[ -n $patch ]] || gui_fail "no chin handle on screen"
  read -r -a patch <<<"$patch"
  echo $(((patch[0] + patch[2]) / 2)) $(((patch[1] + patch[3]) / 2))
}

# The right column scrolls; the output panel is low in it.
scroll_column_down() {
  local size
  read -r -a size <<<"$(window_size)"
  gui_move $((size[0] * 80 / 100)) $((size[1] / 2))
  sleep 0.15
  xdotool click --repeat 20 --delay 30 5
  sleep 0.5
}

# The output panel's filled brand-blue buttons in the right column, top to bottom: the online save and
# the PDF sheet. Sets online=(L T R B) and pdf=(L T R B).
find_panel_buttons() {
  local size
  read -r -a size <<<"$(window_size)"
  mapfile -t buttons < <(gui_blobs "$BRAND_BLUE" 4 $((size[0] / 2)) 60 "${size[0]}" "${size[1]}" |
    awk '$3 - $1 > 100 && $4 - $2 >= 30' | sort -n -k2)
  ((${#buttons[@]} >= 2)) || gui_fail "the output panel's buttons are not on screen"
  read -r -a online <<<"${buttons[0]}"
  read -r -a pdf <<<"${buttons[1]}"
}

# The sheet buttons share a row when the PDF one is about half as wide as the online one, else the JPEG
# one is below it.
click_jpeg_button() {
  find_panel_buttons
  local width=$((pdf[2] - pdf[0]))
  if ((width * 10 < (online[2] - online[0]) * 7)); then
    gui_click $((pdf[2] + 8 + width / 2)) $(((pdf[1] + pdf[3]) / 2))
  else
    gui_click $(((pdf[0] + pdf[2]) / 2)) $((pdf[3] + 6 + (pdf[3] - pdf[1]) / 2))
  fi
}

# The entries of a list that opened below a drop-down, one "TOP BOTTOM" a line (window coordinates,
# bottom exclusive): the bands of rows with dark text that was not there in the screenshot BEFORE,
# between the columns X0 and X1, from row Y down for HEIGHT rows. The list covers what lies below it,
# blue buttons included, so only its text tells the entries apart.
list_rows() {
  local before=$1 x0=$2 x1=$3 y=$4 height=$5 after=$GUI_WORK/after.png changed=$GUI_WORK/changed.png
  import -window "$GUI_WINDOW" "$after"
  compare "$before" "$after" -compose src -highlight-color white -lowlight-color black "$changed" 2>/dev/null || true
  convert "$after" -colorspace gray -threshold 30% -negate "$changed" -compose multiply -composite \
    -crop "$((x1 - x0))x$height+$x0+$y" +repage -scale "1x$height!" -depth 8 txt:- |
    awk -v y0="$y" -F '[,:() ]+' '
      BEGIN { start = -1 }
      NR > 1 { row = $2; on = $3 + 0 > 0
               if (on && start < 0) start = row
               if (!on && start >= 0) { if (row - start >= 4) print y0 + start, y0 + row; start = -1 } }
      END { if (start >= 0 && row + 1 - start >= 4) print y0 + start, y0 + row + 1 }'
}

# open_list FIELD_LEFT FIELD_TOP FIELD_RIGHT FIELD_BOTTOM ENTRIES: clicks a drop-down and sets rows=()
# to the bands of its entries, top to bottom, as list_rows gives them.
open_list() {
  local before=$GUI_WORK/before.png
  import -window "$GUI_WINDOW" "$before"
  gui_click $((($1 + $3) / 2)) $((($2 + $4) / 2))
  sleep 0.5
  mapfile -t rows < <(list_rows "$before" "$1" "$3" $(($4 + 1)) $(($5 * 30 + 30)))
  ((${#rows[@]} == $5)) || gui_fail "the list below ($1, $2) shows ${#rows[@]} entries, not $5: ${rows[*]}"
}

# click_row INDEX X: clicks the middle of that entry of rows=().
click_row() {
  local row
  read -r -a row <<<"${rows[$1]}"
  gui_click "$2" $(((row[0] + row[1]) / 2))
}

# Opens the paper list (the field left of the copies field, in the row above the PDF button) and clicks
# its last entry, A4.
choose_a4() {
  scroll_column_down
  find_panel_buttons
  local field
  field=$(gui_blobs "$FIELD" 0 "${pdf[0]}" $((pdf[1] - 40)) "${pdf[2]}" $((pdf[1] - 4)) | sort -n -k1 | head -n 1)
  [[ -n $field ]] || gui_fail "no paper field above the sheet buttons"
  read -r -a field <<<"$field"
  open_list "${field[@]:0:4}" 5
  gui_shot "$1"
  click_row 4 $((field[0] + 20))
}

# choose_spec INDEX SHOT: opens the header's document picker (its widest field) and clicks that entry of
# the table's ten.
choose_spec() {
  local size field
  read -r -a size <<<"$(window_size)"
  field=$(gui_blobs "$FIELD" 0 0 0 "${size[0]}" 60 | awk '$1 > 0 && $3 - $1 > 200' | head -n 1)
  [[ -n $field ]] || gui_fail "no document picker in the header"
  read -r -a field <<<"$field"
  open_list "${field[@]:0:4}" 10
  gui_shot "$2"
  click_row "$1" $((field[0] + 20))
}

file_size() { stat -c %s "$1"; }

# journey LANG_ENV NAME SPEC_INDEX ...: one whole run in a fresh data folder.
journey() {
  local lang=$1 name=$2
  local open_title=$3 online_title=$4 pdf_title=$5 jpeg_title=$6
  local spec_index=$7 spec_id=$8 online_px=$9 online_limit=${10} pdf_page=${11} a4_px=${12} paper_name=${13}
  local saved=$GUI_WORK/$name/saved shots=$name
  mkdir -p "$saved"
  export LANG=$lang LC_ALL=
  gui_start_app
  gui_wait_pixel 6 6 FFFFFF 15
  gui_shot "$shots-01-start"

  # Open the portrait through the dialog: Ctrl+L, its path, Enter.
  gui_key ctrl+o
  local dialog
  dialog=$(gui_wait_window "$open_title" 20)
  sleep 0.6
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 15 "$portrait"
  sleep 0.2
  xdotool key --clearmodifiers Return
  wait_gone "$open_title"
  gui_wait_log 'INFO  photo 910x1137, faces found: 1$' 60
  sleep 1
  gui_shot "$shots-02-editor"

  # Drag the chin handle 24 px down: the dot follows.
  local chin moved
  read -r -a chin <<<"$(chin_dot)"
  gui_drag "${chin[0]}" "${chin[1]}" "${chin[0]}" $((chin[1] + 24))
  sleep 0.8
  read -r -a moved <<<"$(chin_dot)"
  ((moved[1] - chin[1] >= 18 && moved[1] - chin[1] <= 30)) ||
    gui_fail "the chin handle went from ${chin[*]} to ${moved[*]}, not 24 px down"
  gui_shot "$shots-03-chin-moved"

  # Another document in the header's picker.
  choose_spec "$spec_index" "$shots-04-spec-list"
  sleep 0.8
  gui_shot "$shots-05-spec"
  grep -q "\"spec\": \"$spec_id\"" "$XDG_DATA_HOME/Brennwick/Tavimoro/settings.json" ||
    gui_fail "the settings do not name $spec_id"

  # Ctrl+S, a name without extension: the dialog adds it.
  gui_key ctrl+s
  answer_dialog "$online_title" "$saved/online"
  wait_gone "$online_title"
  wait_count 'INFO  saved a file \(' 1
  wait_toast "$TOAST_SUCCESS" "$shots-06-saved-online"

  # Ctrl+P, the proposed name, in the folder remembered from the first save.
  gui_key ctrl+p
  answer_dialog "$pdf_title"
  wait_gone "$pdf_title"
  wait_count 'INFO  saved a file \(' 2
  wait_toast "$TOAST_SUCCESS" "$shots-07-saved-pdf"

  # A4, then the JPEG sheet button.
  choose_a4 "$shots-08-paper-list"
  sleep 0.5
  click_jpeg_button
  answer_dialog "$jpeg_title"
  wait_gone "$jpeg_title"
  wait_count 'INFO  saved a file \(' 3
  wait_toast "$TOAST_SUCCESS" "$shots-09-saved-jpeg"

  # The files, from outside.
  local online_file=$saved/online.jpg
  local pdf_file=$saved/obama-$spec_id-print-$paper_name.pdf
  local jpeg_file=$saved/obama-$spec_id-print-A4.jpg
  local file
  for file in "$online_file" "$pdf_file" "$jpeg_file"; do
    [[ -f $file ]] || gui_fail "no file $file (saved: $(ls "$saved"))"
  done
  [[ $(identify -format '%wx%h' "$online_file") == "$online_px" ]] ||
    gui_fail "online photo $(identify -format '%wx%h' "$online_file"), not $online_px"
  djpeg "$online_file" >/dev/null || gui_fail "djpeg cannot read the online photo"
  (($(file_size "$online_file") <= online_limit)) || gui_fail "online photo of $(file_size "$online_file") bytes"
  qpdf --check "$pdf_file" >/dev/null || gui_fail "qpdf finds the PDF broken: $(qpdf --check "$pdf_file" 2>&1)"
  pdfinfo "$pdf_file" | grep -Eq "^Page size: +$pdf_page pts" ||
    gui_fail "PDF page: $(pdfinfo "$pdf_file" | grep 'Page size')"
  [[ $(identify -format '%wx%h' "$jpeg_file") == "$a4_px" ]] ||
    gui_fail "A4 sheet $(identify -format '%wx%h' "$jpeg_file"), not $a4_px"
  local expected
  expected=$(for file in "$online_file" "$pdf_file" "$jpeg_file"; do echo "saved a file ($(file_size "$file") bytes)"; done)
  [[ $(grep -Eo 'saved a file \([0-9]+ bytes\)' "$GUI_LOG") == "$expected" ]] ||
    gui_fail "the log's saves do not match the files: $(grep -Eo 'saved a file .*' "$GUI_LOG")"
  grep -q "\"last_dir\": \"$saved\"" "$XDG_DATA_HOME/Brennwick/Tavimoro/settings.json" ||
    gui_fail "last_dir is not the folder saved into"

  # Once more, into a folder that cannot take the file, over a photo saved there before.
  save_into_a_full_folder "$name" "$online_title" "$shots"

  gui_close_app
  (($(count ' ERROR ') == $(count ' ERROR save failed: '))) || gui_fail "an error in the log"
  # The next run starts afresh, in its own language.
  mv "$XDG_DATA_HOME" "$GUI_WORK/$name/data"
  GUI_LOG=$GUI_WORK/$name/data/Brennwick/Tavimoro/logs/tavimoro.log
}

# As root a small file system filled to the brim; otherwise a folder without write permission.
save_into_a_full_folder() {
  local name=$1 title=$2 shots=$3
  local folder=$GUI_WORK/$name/full error
  mkdir -p "$folder"
  if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=512k tmpfs "$folder" 2>/dev/null; then
    full_mount=$folder
    cp "$GUI_WORK/$name/saved/online.jpg" "$folder/old.jpg"
    dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true
    error='No space left on device'
  elif [[ $(id -u) != 0 ]]; then
    cp "$GUI_WORK/$name/saved/online.jpg" "$folder/old.jpg"
    chmod 555 "$folder"
    error='Permission denied'
  else
    echo "note: no tmpfs can be mounted here; the failed save is not tried"
    return 0
  fi
  local before
  before=$(ls "$folder")
  cp "$folder/old.jpg" "$GUI_WORK/$name/old-copy.jpg"
  gui_key ctrl+s
  # The full name, so that GTK's completion of a typed name cannot change it; GTK asks before replacing.
  answer_dialog "$title" "$folder/old.jpg"
  sleep 1
  gui_shot "$shots-10-replace"
  xdotool key --clearmodifiers Return
  wait_gone "$title"
  wait_count "ERROR save failed: $error\$" 1
  wait_toast "$TOAST_ERROR" "$shots-11-save-failed"
  cmp -s "$folder/old.jpg" "$GUI_WORK/$name/old-copy.jpg" || gui_fail "the old file changed"
  [[ $(ls "$folder") == "$before" ]] || gui_fail "left behind: $(ls "$folder")"
  if [[ -n $full_mount ]]; then
    umount "$full_mount"
    full_mount=
  fi
}

journey en_US.UTF-8 en 'Open a photo$' 'Save photo for online forms' 'Save print sheet \(PDF\)' \
  'Save print sheet \(JPEG\)' 1 us-visa 1200x1200 245760 '288 x 432' 2480x3508 4x6in
journey de_DE.UTF-8 de 'ffnen$' 'Online-Formulare' 'Druckbogen speichern \(PDF\)' \
  'Druckbogen speichern \(JPEG\)' 3 uk-passport 827x1063 10000000 '283.465 x 425.197' 3508x2480 10x15cm
echo "journey passed"
