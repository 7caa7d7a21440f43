#!/usr/bin/env bash
# The photo editor in a real window with a real portrait, looked at in screenshots: the handle dots where
# the face finding put them, the open hand over a dot and while holding one, a drag of the chin dot that
# the finished photo follows and, once let go, the findings; "Show size guides", "Find my face again",
# the rules link through the desktop's opener and "Use a different photo". Once in the light look in
# English, once in the dark look in German; the screenshots stay as artefacts.
# Usage: editor_window.sh PATH_OF_TAVIMORO    (needs TAVIMORO_FIXTURES for a real portrait; 77 = skipped)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
cli=$(dirname "$GUI_APP")/tavimoro-cli
if [[ -z ${TAVIMORO_FIXTURES:-} ]]; then
  echo "skipped: TAVIMORO_FIXTURES is not set, and this test needs a real portrait"
  exit 77
fi
[[ -x $cli ]] || { echo "skipped: tavimoro-cli is not built beside tavimoro, and it tells where the handles go"; exit 77; }
gui_begin editor_window

probe() { python3 "$GUI_LIB_DIR/editor_probe.py" "$@"; }
calc() { awk "BEGIN { printf \"%.4f\", $* }"; }
move() { gui_move "$(printf '%.0f' "$1")" "$(printf '%.0f' "$2")"; }
near() { awk "BEGIN { d1 = $1 - $3; d2 = $2 - $4; exit !(d1 * d1 + d2 * d2 <= $5 * $5) }"; }

# The portrait in a magenta frame, so the photo area's edges can be found on screen; PNG keeps the colour.
portrait=$GUI_WORK/portrait.png
convert-im6.q16 "$TAVIMORO_FIXTURES/heads/obama.jpg" -bordercolor '#FF00FF' -border 16 "$portrait" 2>/dev/null
read -r photo_width _ < <(identify-im6.q16 -format '%w %h\n' "$portrait" 2>/dev/null)

# What the command-line tool says about the photo with these handles (as the app proposes them, the box
# rule moved onto the hair's and the chin's edges, when none are given): "TOP_X TOP_Y CHIN_X CHIN_Y" and
# the check card's icons from top to bottom.
report() {
  # Status 4 says the photo needs a look, which is what some of these handles are for.
  { "$cli" --json "$@" "$portrait" 2>/dev/null || (($? == 4)); } | python3 -c '
import json, sys
r = json.load(sys.stdin)
m = r["marks"]
order = {"Problem": 0, "Warning": 1, "Good": 2}
found = sorted(r["findings"], key=lambda f: order[f["severity"]])
good = not found or found[0]["severity"] == "Good"
icons = (["good"] if good else []) + [f["severity"].lower() for f in found if good or f["kind"] != "FaceFound"]
print(m["top"][0], m["top"][1], m["chin"][0], m["chin"][1])
print(" ".join(icons))'
}

# Screenshots of the window: NAME.png stays as an artefact, NAME.ppm is looked at.
shot() {
  import -window "$GUI_WINDOW" "$GUI_ARTIFACTS/$1.png"
  convert-im6.q16 "$GUI_ARTIFACTS/$1.png" "$GUI_WORK/$1.ppm"
  echo "$GUI_WORK/$1.ppm"
}

settings() {  # settings THEME LANG
  mkdir -p "$GUI_WORK/data/Brennwick/Tavimoro"
  printf '{"schema": 1, "lang": "%s", "theme": "%s", "spec": "us-passport", "last_dir": null}\n' "$2" "$1" \
    >"$GUI_WORK/data/Brennwick/Tavimoro/settings.json"
}

# The desktop's opener for web addresses, as GIO looks it up, replaced by one that writes its argument down.
opened=$GUI_WORK/opened-address
mkdir -p "$GUI_WORK/data/applications" "$GUI_WORK/config"
printf '#!/bin/sh\nprintf "%%s" "$1" >"%s"\n' "$opened" >"$GUI_WORK/record-address"
chmod +x "$GUI_WORK/record-address"
cat >"$GUI_WORK/data/applications/test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$GUI_WORK/record-address %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/https=test-browser.desktop\nx-scheme-handler/http=test-browser.desktop\n' \
  >"$GUI_WORK/config/mimeapps.list"

# editor LOOK LANG THEME_NAME: opens the portrait and goes through the editor; light|dark, En|De.
editor() {
  local look=$1 lang=$2 name=$1-${2,,}
  settings "$3" "$lang"
  xdotool mousemove 0 0  # outside the window until the settled screen has been looked at
  gui_start_app "$portrait"
  local width height shot_file frame="" i
  read -r width height < <(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}')
  # The right column's left edge: 42 % of the room inside the window's 14 px margins, 360 to 520 px.
  local right_x0
  right_x0=$(awk -v w="$width" 'BEGIN { a = w - 28; r = 0.42 * a; r = r < 360 ? 360 : r > 520 ? 520 : r; printf "%d", 14 + a - r - 8 }')
  for i in $(seq 60); do
    shot_file=$(shot "$name-1-editor")
    frame=$(probe frame "$shot_file" 0 0 "$right_x0" "$height" 2>/dev/null) && probe dots "$shot_file" 0 0 "$right_x0" "$height" >/dev/null 2>&1 &&
      [[ -n $(probe icons "$shot_file" "$right_x0" 0 "$width" "$height" "$look") ]] && break
    frame=""
    sleep 0.5
  done
  [[ -n $frame ]] || gui_fail "$name: the editor with its handles and findings never showed"
  # Left alone, the screen has settled: the pointer coming in over the empty margin changes nothing
  # (the cards' scroll bar is there without being asked for).
  sleep 0.5
  shot "$name-1-settled" >/dev/null
  gui_move 4 $((height / 2))
  sleep 0.5
  shot "$name-1-nudged" >/dev/null
  local unsettled
  unsettled=$(compare -metric AE "$GUI_ARTIFACTS/$name-1-settled.png" "$GUI_ARTIFACTS/$name-1-nudged.png" null: 2>&1 || true)
  [[ ${unsettled%% *} == 0 ]] || gui_fail "$name: the screen changed when the pointer came in ($unsettled pixels)"
  local ax0 ay0 ax1 ay1 k
  read -r ax0 ay0 ax1 ay1 <<<"$frame"
  k=$(calc "($ax1 - $ax0) / $photo_width")
  echo "$name: photo area $ax0,$ay0 to $ax1,$ay1, $k screen px per photo px"
  local everywhere=(0 0 "$width" "$height") left=(0 0 "$right_x0" "$height") right=("$right_x0" 0 "$width" "$height")

  # The card's fill of the look beside the photo.
  local fill
  fill=$(probe pixel "$shot_file" $((ax0 - 4)) $(((ay0 + ay1) / 2)))
  [[ $look == light && $fill == FFFFFF || $look == dark && $fill == 22293E ]] || gui_fail "$name: card fill $fill"

  # 1. The dots lie where the handles are: area corner + k x source point.
  local marks icons tx ty cx cy
  { read -r marks; read -r icons; } < <(report)
  read -r tx ty cx cy <<<"$marks"
  local dots top_x top_y chin_x chin_y
  dots=$(probe dots "$shot_file" "${left[@]}")
  read -r _ top_x top_y _ chin_x chin_y <<<"$(echo $dots)"
  near "$top_x" "$top_y" "$(calc "$ax0 + $k * $tx")" "$(calc "$ay0 + $k * $ty")" 2 ||
    gui_fail "$name: top dot at $top_x,$top_y, the handle is at $tx,$ty"
  near "$chin_x" "$chin_y" "$(calc "$ax0 + $k * $cx")" "$(calc "$ay0 + $k * $cy")" 2 ||
    gui_fail "$name: chin dot at $chin_x,$chin_y, the handle is at $cx,$cy"
  local first_icons
  first_icons=$(probe icons "$shot_file" "${right[@]}" "$look" | awk '{print $1}' | xargs)
  [[ $first_icons == "$icons" ]] || gui_fail "$name: check card shows [$first_icons], the checks say [$icons]"
  # Everything above the check card's first icon is the finished-photo card.
  local card_bottom
  card_bottom=$(probe icons "$shot_file" "${right[@]}" "$look" | awk 'NR == 1 {printf "%d", $2 - 40}')
  local photo_card=("$right_x0" "$((ay0 - 20))" "$width" "$card_bottom")

  # 2. The open hand over a dot, the arrow elsewhere on the photo.
  local hand="32 32 16 17"
  move "$(calc "$chin_x + 20")" "$chin_y"
  sleep 0.4
  [[ $(probe cursor | cut -d' ' -f1-4) == "$hand" ]] || gui_fail "$name: no open hand 20 px from the chin dot: $(probe cursor)"
  gui_move $((ax0 + 10)) $((ay1 - 10))
  sleep 0.4
  [[ $(probe cursor | cut -d' ' -f1-4) != "$hand" ]] || gui_fail "$name: the open hand far from both dots"

  # 3. Drag the chin dot up to a third of the way from the top: the finished photo follows while the
  # button is held; once let go the dot stays where it was let go and the findings are those of the
  # handles there.
  local to_x to_y
  to_x=${chin_x%.*}
  to_y=$(awk -v t="$top_y" -v c="$chin_y" 'BEGIN { printf "%d", t + (c - t) / 3 }')
  move "$chin_x" "$chin_y"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  for i in 1 2 3 4 5 6; do
    gui_move "$to_x" $((${chin_y%.*} + (to_y - ${chin_y%.*}) * i / 6))
    sleep 0.08
  done
  sleep 0.5
  local held
  held=$(shot "$name-2-dragging")
  [[ $(probe cursor | cut -d' ' -f1-4) == "$hand" ]] || gui_fail "$name: no open hand while holding the chin"
  (($(probe diff "$shot_file" "$held" "${photo_card[@]}") > 2000)) || gui_fail "$name: the finished photo did not follow the drag"
  xdotool mouseup 1
  sleep 1
  local settled
  settled=$(shot "$name-3-released")
  dots=$(probe dots "$settled" "${left[@]}")
  read -r _ _ _ _ chin_x chin_y <<<"$(echo $dots)"
  near "$chin_x" "$chin_y" "$to_x" "$to_y" 2 || gui_fail "$name: the chin dot is at $chin_x,$chin_y, let go at $to_x,$to_y"
  (($(probe diff "$held" "$settled" "${photo_card[@]}") > 500)) || gui_fail "$name: no sharper render after the release"
  local moved_icons expected
  moved_icons=$(probe icons "$settled" "${right[@]}" "$look" | awk '{print $1}' | xargs)
  expected=$(report --top "$tx,$ty" --chin "$(calc "($to_x - $ax0) / $k"),$(calc "($to_y - $ay0) / $k")" | tail -n 1)
  [[ $moved_icons == "$expected" ]] || gui_fail "$name: after the drag the card shows [$moved_icons], the checks say [$expected]"
  [[ $moved_icons != "$first_icons" ]] || gui_fail "$name: the findings stayed [$moved_icons] after the drag"
  echo "$name: findings [$first_icons] became [$moved_icons]"

  # 4. "Show size guides": unticked the guides go, ticked again they are back exactly.
  local tick_region=("$right_x0" 0 "$width" "$((ay0 - 20))") tick
  tick=$(probe tick "$settled" "${tick_region[@]}")
  [[ $tick != none ]] || gui_fail "$name: no ticked guides box"
  gui_click $tick
  local bare
  bare=$(shot "$name-4-no-guides")
  [[ $(probe tick "$bare" "${tick_region[@]}") == none ]] || gui_fail "$name: the guides box stayed ticked"
  (($(probe diff "$settled" "$bare" "${photo_card[@]}") > 300)) || gui_fail "$name: the guides did not go"
  gui_click $tick
  gui_move $((ax0 + 10)) $((ay1 - 10))
  sleep 0.3
  (($(probe diff "$settled" "$(shot "$name-5-guides-again")" "${photo_card[@]}") == 0)) ||
    gui_fail "$name: the guides did not come back as they were"

  # 5. "Find my face again" puts both dots back where the face finding put them.
  local buttons
  buttons=$(probe buttons "$settled" 0 0 "$right_x0" "$ay0") || gui_fail "$name: no buttons above the photo"
  read -r again_x again_y different_x different_y <<<"$buttons"
  gui_click "$again_x" "$again_y"
  sleep 1
  local again
  again=$(shot "$name-6-face-again")
  [[ $(probe dots "$again" "${left[@]}" | xargs) == "$(echo $(probe dots "$shot_file" "${left[@]}"))" ]] ||
    gui_fail "$name: the dots did not go back: $(probe dots "$again" "${left[@]}" | xargs)"
  [[ $(probe icons "$again" "${right[@]}" "$look" | awk '{print $1}' | xargs) == "$first_icons" ]] ||
    gui_fail "$name: the findings did not go back"
  EDITOR_DIFFERENT="$different_x $different_y"
  EDITOR_RIGHT_X0=$right_x0
}

# Light and English: everything above, then the rules link and "Use a different photo".
editor light En Light
# Scroll the column of cards to its end, where the notes card has the link.
gui_move $((EDITOR_RIGHT_X0 + 100)) 400
for _ in $(seq 20); do
  xdotool click 5
  sleep 0.03
done
sleep 0.5
notes=$(shot light-en-7-notes)
link=$(probe link "$notes" "$EDITOR_RIGHT_X0" 0 2000 2000) || gui_fail "no link in the notes card"
gui_click $link
for _ in $(seq 100); do
  [[ -s $opened ]] && break
  sleep 0.1
done
[[ -s $opened ]] || gui_fail "clicking the rules link opened nothing"
address=$(cat "$opened")
[[ $address == "https://travel.state.gov/content/travel/en/passports/how-apply/photos.html" ]] ||
  gui_fail "the rules link opened $address"
gui_click $EDITOR_DIFFERENT
sleep 0.5
start=$(shot light-en-8-different-photo)
probe frame "$start" 0 0 "$EDITOR_RIGHT_X0" 2000 >/dev/null 2>&1 && gui_fail "the photo is still shown after \"Use a different photo\""
gui_close_app
grep -q ERROR "$GUI_LOG" && gui_fail "an error in the log"

# Dark and German: the same once more.
editor dark De Dark
gui_close_app
grep -q ERROR "$GUI_LOG" && gui_fail "an error in the log"
echo "editor window test passed"
