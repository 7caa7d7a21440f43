#!/usr/bin/env bash
# The same window at 96, 144 and 192 DPI (Xvfb -dpi; the second time through Xft.dpi): the window is
# 1240 x 820 points at each, and its picture, brought back to the size of the 96 DPI one, matches that
# one (mean grey-level difference), so everything grew by the scale. The text is baked for each scale:
# a 192 DPI shot holds sharper edges than the 96 DPI one blown up to its size.
# Usage: scale_window.sh PATH_OF_TAVIMORO
set -euo pipefail
if [[ -z ${TAVIMORO_FIXTURES:-} ]]; then
  echo "skipped: TAVIMORO_FIXTURES is not set, and this test needs a real portrait"
  exit 77
fi
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
OUT=${GUI_ARTIFACTS_DIR:-$PWD/artifacts}/scale_window
mkdir -p "$OUT"

# The same settings each time: English, the light look.
settings() {
  mkdir -p "$GUI_WORK/data/Brennwick/Tavimoro"
  printf '{"schema": 1, "lang": "En", "theme": "Light", "spec": "us-passport", "last_dir": null}\n' \
    >"$GUI_WORK/data/Brennwick/Tavimoro/settings.json"
}

# run DPI SCREEN HOW [PHOTO]: a screenshot of the window on the start screen (no photo) or in the
# editor, into $OUT/HOW-DPI(-editor).png. HOW is "xvfb" (the server's DPI) or "xft" (the resource).
run() {
  local dpi=$1 screen=$2 how=$3 photo=${4:-}
  (
    export GUI_SCREEN=$screen
    if [[ $how == xvfb ]]; then export GUI_DPI=$dpi; else export GUI_DPI=96; fi
    gui_begin "scale_window/$how-$dpi"
    [[ $how == xft ]] && xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
    settings
    xdotool mousemove 0 0
    if [[ -n $photo ]]; then gui_start_app "$photo"; else gui_start_app; fi
    local want_w want_h geometry
    want_w=$(python3 -c "print(round(1240 * $dpi / 96))")
    want_h=$(python3 -c "print(round(820 * $dpi / 96))")
    geometry=$(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {print $2}')
    [[ $geometry == "${want_w}x${want_h}" ]] || gui_fail "$how $dpi: window $geometry, not ${want_w}x${want_h}"
    # Past the splash, the photo found and its finished photo rendered, the pointer out of the way.
    sleep 4
    local name=$how-$dpi${photo:+-editor}
    import -window "$GUI_WINDOW" "$OUT/$name.png"
    gui_close_app
  ) || exit 1
}

# Mean absolute grey-level difference (0-255) of SHOT, resized to the 96 DPI shot's size, from it.
difference() {  # SHOT96 SHOT
  local size
  size=$(identify -format '%wx%h' "$1")
  convert "$2" -colorspace Gray -filter Box -resize "$size!" "$OUT/resized.png"
  convert "$1" -colorspace Gray "$OUT/base.png"
  { compare -metric MAE "$OUT/base.png" "$OUT/resized.png" null: 2>&1 || true; } | awk '{print $1 / 257}'
}

# Mean gradient of a shot's grey levels: blurred text has less of it.
edges() {  # SHOT
  convert "$1" -colorspace Gray -define convolve:scale='!' -morphology Convolve Sobel:0 -format '%[fx:mean*255]' info:
}

portrait=$TAVIMORO_FIXTURES/portraits/ppp_001.jpg
run 96 1600x1000 xvfb
run 144 2400x1500 xvfb
run 192 3200x2000 xvfb
run 96 1600x1000 xvfb "$portrait"
run 144 2400x1500 xvfb "$portrait"
run 144 2400x1500 xft "$portrait"
run 192 3200x2000 xvfb "$portrait"

failed=0
for shot in xvfb-144 xvfb-192 xvfb-144-editor xft-144-editor xvfb-192-editor; do
  base=xvfb-96
  [[ $shot == *-editor ]] && base=xvfb-96-editor
  d=$(difference "$OUT/$base.png" "$OUT/$shot.png")
  echo "$shot brought to 96 DPI: mean grey-level difference $d from $base"
  # A 1x font in the larger window, or a missed size, moves whole texts and cards: 10 and more.
  python3 -c "import sys; sys.exit(0 if $d < 4 else 1)" || { echo "FAIL: $shot differs from $base by $d" >&2; failed=1; }
done

# Sharpness: the 192 DPI start screen against the 96 DPI one blown up to the same size.
convert "$OUT/xvfb-96.png" -filter Triangle -resize 200% "$OUT/xvfb-96-blown-up.png"
sharp=$(edges "$OUT/xvfb-192.png")
blown=$(edges "$OUT/xvfb-96-blown-up.png")
echo "mean edge strength: 192 DPI $sharp, 96 DPI blown up $blown"
python3 -c "import sys; sys.exit(0 if $sharp > 1.3 * $blown else 1)" || { echo "FAIL: the 192 DPI text is not sharper" >&2; failed=1; }
rm -f "$OUT/resized.png" "$OUT/base.png" "$OUT/xvfb-96-blown-up.png"
exit $failed
