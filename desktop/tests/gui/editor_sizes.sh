#!/usr/bin/env bash
# The editor's first minute at the window's least size, its default size, a common laptop's and a full-HD
# screen's, in the light and the dark look, with a real portrait: the first handles where the hair and
# the chin are (no red finding), the top dot and its label below the instruction, both save actions in
# view at the default and the laptop size, and a dot on the photo's edge grabbed on its outer half, its
# loupe off the instruction and the buttons above the photo.
# The screenshots stay as artefacts, one set per look and size.
# Usage: editor_sizes.sh PATH_OF_TAVIMORO    (needs TAVIMORO_FIXTURES for a real portrait; 77 = skipped)
set -euo pipefail
if [[ -z ${TAVIMORO_FIXTURES:-} ]]; then
  echo "skipped: TAVIMORO_FIXTURES is not set, and this test needs a real portrait"
  exit 77
fi
export GUI_SCREEN=2600x1400
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
gui_begin editor_sizes

probe() { python3 "$GUI_LIB_DIR/editor_probe.py" "$@"; }

# The portrait with magenta squares in its corners, so the photo area's edges can be found on screen;
# far from the head, they leave the handles where they would be. PNG keeps the colour.
portrait=$GUI_WORK/portrait.png
convert-im6.q16 "$TAVIMORO_FIXTURES/heads/biden.jpg" -fill '#FF00FF' -draw "rectangle 0,0 23,23" \
  -draw "rectangle 946,0 969,23" -draw "rectangle 0,2180 23,2203" -draw "rectangle 946,2180 969,2203" \
  "$portrait" 2>/dev/null

shot() {
  import -window "$GUI_WINDOW" "$GUI_ARTIFACTS/$1.png"
  convert-im6.q16 "$GUI_ARTIFACTS/$1.png" "$GUI_WORK/$1.ppm"
  echo "$GUI_WORK/$1.ppm"
}

settings() {  # settings THEME
  mkdir -p "$GUI_WORK/data/Brennwick/Tavimoro"
  printf '{"schema": 1, "lang": "En", "theme": "%s", "spec": "us-passport", "last_dir": null}\n' "$1" \
    >"$GUI_WORK/data/Brennwick/Tavimoro/settings.json"
}

# The lowest row above the photo area that holds the instruction's text colour, at the left of the photo
# card where every line of it starts (the crop outline's antialiased edges come close to that colour).
instruction_bottom() {  # SHOT X0 X1 Y_ABOVE COLOUR
  import -window "$GUI_WINDOW" -depth 8 ppm:- | python3 "$GUI_LIB_DIR/blobs.py" "$5" 8 "$2" 0 "$3" "$4" |
    awk 'BEGIN { b = 0 } $4 > b { b = $4 } END { print b }'
}

# size LOOK THEME WIDTH HEIGHT
size() {
  local look=$1 width=$3 height=$4 name=$1-$3x$4
  settings "$2"
  xdotool mousemove 0 0
  gui_start_app "$portrait"
  # Without a window manager the window takes the size it is given at once; it keeps its top-left
  # corner, so the screen leaves room for the largest size beside the centred first one.
  xdotool windowsize "$GUI_WINDOW" "$width" "$height"
  local i geometry=""
  for i in $(seq 50); do
    geometry=$(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {print $2}')
    [[ $geometry == "${width}x${height}" ]] && break
    sleep 0.1
  done
  [[ $geometry == "${width}x${height}" ]] || gui_fail "$name: the window is $geometry"
  local right_x0 shot_file frame=""
  right_x0=$(awk -v w="$width" 'BEGIN { a = w - 28; r = 0.42 * a; r = r < 360 ? 360 : r > 520 ? 520 : r; printf "%d", 14 + a - r - 8 }')
  for i in $(seq 60); do
    shot_file=$(shot "$name-1-opened")
    frame=$(probe corners "$shot_file" 0 0 "$right_x0" "$height" 2>/dev/null) &&
      probe dots "$shot_file" 0 0 "$right_x0" "$height" >/dev/null 2>&1 &&
      [[ -n $(probe icons "$shot_file" "$right_x0" 0 "$width" "$height" "$look") ]] && break
    frame=""
    sleep 0.5
  done
  [[ -n $frame ]] || gui_fail "$name: the editor with its handles and findings never showed"
  sleep 0.5
  shot_file=$(shot "$name-1-opened")
  local ax0 ay0 ax1 ay1
  read -r ax0 ay0 ax1 ay1 <<<"$frame"
  local left=(0 0 "$right_x0" "$height") right=("$right_x0" 0 "$width" "$height")

  # The first proposal sits on the hair and the chin: no red finding.
  local icons
  icons=$(probe icons "$shot_file" "${right[@]}" "$look" | awk '{print $1}' | xargs)
  [[ " $icons " != *" problem "* ]] || gui_fail "$name: a red finding on the first proposal: [$icons]"

  # Both save actions in view: the two brand-blue buttons, whole, inside the window.
  if [[ $width == 1240 || $width == 1366 ]]; then
    local buttons
    buttons=$(gui_blobs 2F6FD6 6 "${right[@]}" | awk -v h="$height" '$4 - $2 >= 30 && $3 - $1 >= 100 && $4 <= h - 14' | wc -l)
    ((buttons >= 2)) || gui_fail "$name: $buttons of the two save buttons are in view"
  fi

  # A dot on the photo's top edge: drag the top dot past it, then grab it 15 px above its centre,
  # outside the photo, and drag it down.
  local dots top_x top_y
  dots=$(probe dots "$shot_file" "${left[@]}")
  read -r _ top_x top_y _ <<<"$(echo $dots)"
  gui_drag "${top_x%.*}" "${top_y%.*}" "${top_x%.*}" $((ay0 - 40))
  sleep 0.5
  local edge
  edge=$(shot "$name-2-top-on-the-edge")
  dots=$(probe dots "$edge" "${left[@]}")
  read -r _ top_x top_y _ <<<"$(echo $dots)"
  awk -v y="$top_y" -v a="$ay0" 'BEGIN { exit !(y >= a - 1.5 && y <= a + 1.5) }' ||
    gui_fail "$name: the top dot is at y $top_y, the photo's top at $ay0"
  # Neither the dot nor its label over the instruction: its text ends above the dot's rim.
  local text_colour=5B6785 text_bottom
  [[ $look == dark ]] && text_colour=A9B4CF
  text_bottom=$(instruction_bottom "$edge" 14 $((14 + (right_x0 - 14) / 4)) $((ay0 - 2)) "$text_colour")
  awk -v t="$text_bottom" -v y="$top_y" 'BEGIN { exit !(t <= y - 10) }' ||
    gui_fail "$name: the instruction reaches down to $text_bottom, the top dot's rim to $(awk -v y="$top_y" 'BEGIN { print y - 10 }')"
  local grab_y=$((${top_y%.*} - 15))
  gui_move "${top_x%.*}" "$grab_y"
  sleep 0.4
  [[ $(probe cursor | cut -d' ' -f1-4) == "32 32 16 17" ]] || gui_fail "$name: no open hand over the dot's outer half"
  # Held there, the loupe shows the photo around the dot beside it, inside the photo: above the photo
  # everything (the heading, its buttons, the instruction) looks as it did when the editor opened.
  xdotool mousedown 1
  sleep 0.1
  for i in 1 2 3; do
    xdotool mousemove_relative -- 0 15
    sleep 0.05
  done
  sleep 0.4
  local loupe covered
  loupe=$(shot "$name-3-loupe")
  covered=$(probe diff "$shot_file" "$loupe" 0 0 "$right_x0" $((text_bottom + 1)))
  ((covered == 0)) || gui_fail "$name: the loupe changed $covered pixels above the photo"
  xdotool mouseup 1
  sleep 0.5
  local moved
  moved=$(shot "$name-3-grabbed-outside")
  dots=$(probe dots "$moved" "${left[@]}")
  read -r _ _ top_y _ <<<"$(echo $dots)"
  awk -v y="$top_y" -v want=$((grab_y + 45)) 'BEGIN { exit !(y >= want - 2 && y <= want + 2) }' ||
    gui_fail "$name: grabbed on its outer half, the top dot went to y $top_y, not $((grab_y + 45))"
  echo "$name: findings [$icons], photo area $ax0,$ay0 to $ax1,$ay1"
  gui_close_app
  grep -q ERROR "$GUI_LOG" && gui_fail "$name: an error in the log"
  return 0
}

for look in ${LOOKS:-light dark}; do
  theme=Light
  [[ $look == dark ]] && theme=Dark
  for geometry in ${SIZES:-720x520 1240x820 1366x768 1920x1080}; do
    size "$look" "$theme" "${geometry%x*}" "${geometry#*x}"
  done
done
echo "editor sizes test passed"
