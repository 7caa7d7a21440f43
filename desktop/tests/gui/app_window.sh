#!/usr/bin/env bash
# The application in a real window, opened the four ways a user opens a photo: the command line (the
# splash, then "Finding your face…", then the editor), Ctrl+O with the real GTK dialog (Escape changes
# nothing), a real drag and drop (the overlay while hovering), and a dropped file that is no photo (the
# toast). Then, left alone, it must rest: under 1 % of one core over 10 s.
# Usage: app_window.sh PATH_OF_TAVIMORO    (needs TAVIMORO_FIXTURES for a real portrait; 77 = skipped)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
if [[ -z ${TAVIMORO_FIXTURES:-} ]]; then
  echo "skipped: TAVIMORO_FIXTURES is not set, and this test needs a real portrait"
  exit 77
fi
portrait=$TAVIMORO_FIXTURES/heads/obama.jpg
gui_begin app_window

# An 80-megapixel progressive copy takes long enough to open that the finding state outlasts the splash.
# Its pixels only need to hold the face, so it is sampled up (a resampling filter took minutes on two
# cores), and it is made once per build folder and portrait, beside the artefacts.
fixtures=$(dirname "$GUI_ARTIFACTS")/../gui-fixtures
mkdir -p "$fixtures"
made=$fixtures/big-portrait-$(sha256sum "$portrait" | cut -c1-16).jpg
if [[ ! -s $made ]]; then
  convert-im6.q16 "$portrait" -sample '8000x10000!' -quality 85 -interlace JPEG "$made.partial"
  mv "$made.partial" "$made"
fi
big="$GUI_WORK/big portrait.jpg"
ln -s "$made" "$big"
echo "hello" >"$GUI_WORK/notes.txt"

count() { grep -Ec "$1" "$GUI_LOG" || true; }

# 1. Command line: splash (no header strip: the top rows are the window background), then the header
# with the spinner card, then the editor once the photo is in.
gui_start_app "$big"
# The splash lasts 0.6 s from the first frame. A loaded machine can take that long to map the window and
# grab one screenshot, so the splash is shot when it is caught; the frame tests hold its timing.
first=
for _ in $(seq 100); do
  first=$(gui_pixel 6 6)
  [[ $first == F3F7FF || $first == FFFFFF ]] && break
  sleep 0.1
done
if [[ $first == F3F7FF ]]; then
  gui_shot 1-splash
else
  echo "the splash was over before the first screenshot (top-left pixel $first)"
fi
gui_wait_pixel 6 6 FFFFFF 10
[[ $(count 'faces found') == 0 ]] || gui_fail "the photo was in before the finding state could be seen"
gui_shot 2-finding
gui_wait_log 'INFO  photo [0-9]+x[0-9]+, faces found: 1$' 60
# The display copy is made after that line; the editor shows once the photo is taken in.
for _ in $(seq 60); do
  gui_shot 3-editor
  difference=$(compare -metric AE "$GUI_ARTIFACTS/2-finding.png" "$GUI_ARTIFACTS/3-editor.png" null: 2>&1 || true)
  ((${difference%% *} > 10000)) && break
  sleep 0.5
done
((${difference%% *} > 10000)) || gui_fail "the editor looks like the finding screen ($difference pixels differ)"

# 2. Ctrl+O shows the native dialog; Escape closes it and nothing is opened.
gui_key ctrl+o
dialog=$(gui_wait_window 'Open a photo' 20)
sleep 0.5
gui_shot 4-open-dialog
xdotool windowfocus --sync "$dialog"
xdotool key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name 'Open a photo' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name 'Open a photo' >/dev/null 2>&1 && gui_fail "the dialog did not close on Escape"
[[ $(count 'opening a photo') == 1 ]] || gui_fail "cancelling the dialog opened something"

# 3. A real drag from another program: the overlay darkens the window while hovering, the drop opens.
drag() {  # drag FILE SHOT: from the drag source at the top-left to the middle of the window
  "$GUI_DRAG_SOURCE" "$1" >/dev/null 2>&1 &
  local source=$!
  gui_wait_window '^drag source$' 20 >/dev/null
  sleep 0.5
  xdotool mousemove 60 60
  sleep 0.2
  xdotool mousedown 1
  local i
  for i in $(seq 10); do
    xdotool mousemove $((60 + 74 * i)) $((60 + 44 * i))
    sleep 0.15
  done
  sleep 0.5
  local header
  header=$(gui_pixel 6 6)
  gui_shot "$2"
  xdotool mouseup 1
  sleep 0.5
  kill "$source" 2>/dev/null || true
  wait "$source" 2>/dev/null || true
  # The overlay lays black at 140 of 255 over the white header strip.
  ((16#${header:0:2} < 140)) || gui_fail "no drop overlay while hovering (header pixel $header)"
}
drag "$portrait" 5-drop-overlay
gui_wait_log 'faces found: 1$' 30
for _ in $(seq 100); do
  (($(count 'faces found') >= 2)) && break
  sleep 0.1
done
(($(count 'opening a photo') == 2 && $(count 'faces found') == 2)) || gui_fail "the dropped photo was not opened"
gui_wait_pixel 6 6 FFFFFF 10

# 4. A dropped text file: the not-a-photo toast in the error colour, 40 px above the bottom, beside the
# editor's column of cards.
drag "$GUI_WORK/notes.txt" 6-drop-text
gui_wait_log 'WARN  load failed: ' 20
read -r -a toast <<<"$(gui_wait_toast B45309 5)"
gui_shot 7-toast
((toast[0] > 0 && toast[2] <= $(gui_cards_left))) || gui_fail "the toast ${toast[*]} is not beside the cards"

# 5. Left alone after the toast is gone, the program waits for events instead of drawing.
sleep 7.5
before=$(gui_cpu_seconds)
sleep 10
after=$(gui_cpu_seconds)
used=$(echo "$after - $before" | bc)
echo "idle CPU over 10 s: $used s"
(($(echo "$used < 0.1" | bc))) || gui_fail "the idle window used $used s of CPU in 10 s"

gui_close_app
grep -q ERROR "$GUI_LOG" && gui_fail "an error in the log"
echo "app window test passed"
