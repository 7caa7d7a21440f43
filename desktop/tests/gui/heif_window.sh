#!/usr/bin/env bash
# A HEIC photo as a phone stores it and an AVIF photo open upright in the real window: their pixels
# are stored turned, the file's 'irot' box turns them back, and an EXIF Orientation that says the same
# turn must not turn them a second time (the face is then found, and the photo is taller than wide).
# Then a file over 80 MB gets its own message.
# Usage: heif_window.sh PATH_OF_TAVIMORO    (needs TAVIMORO_FIXTURES, heif-enc and exiftool; 77 = skipped)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
if [[ -z ${TAVIMORO_FIXTURES:-} ]]; then
  echo "skipped: TAVIMORO_FIXTURES is not set, and this test needs a real portrait"
  exit 77
fi
for tool in heif-enc exiftool; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed (see dev.sh)"; exit 77; }
done
portrait=$TAVIMORO_FIXTURES/heads/obama.jpg
gui_begin heif_window

# stored.jpg is the portrait turned by ANGLE; the file's box turns it back by TURNS quarter turns
# anticlockwise, and its EXIF says ORIENTATION.
make_photo() {  # make_photo OUT ANGLE TURNS ORIENTATION [heif-enc options...]
  local out=$1 angle=$2 turns=$3 orientation=$4
  shift 4
  convert-im6.q16 "$portrait" -rotate "$angle" "$GUI_WORK/stored.jpg"
  heif-enc -q 85 "$@" "$GUI_WORK/stored.jpg" -o "$GUI_WORK/stored.heif" >/dev/null
  python3 "$GUI_LIB_DIR/heif_turn.py" "$GUI_WORK/stored.heif" "$out" "$turns"
  exiftool -q -overwrite_original "-Orientation#=$orientation" "$out"
}
make_photo "$GUI_WORK/IMG_0001.HEIC" -90 3 6
make_photo "$GUI_WORK/portrait.avif" 180 2 3 -A

open_upright() {  # open_upright FILE SHOT
  gui_start_app "$1"
  gui_wait_log 'INFO  photo [0-9]+x[0-9]+, faces found: [0-9]+$' 60
  local line
  line=$(grep -E 'INFO  photo [0-9]+x[0-9]+, faces found' "$GUI_LOG" | tail -n 1)
  [[ $line =~ photo\ 910x1137,\ faces\ found:\ 1$ ]] || gui_fail "$(basename "$1") did not open upright: $line"
  # The editor shows once the photo is taken in: the photo's dark suit fills the middle of the window.
  sleep 2
  gui_shot "$2"
  gui_close_app
}
open_upright "$GUI_WORK/IMG_0001.HEIC" 1-heic
open_upright "$GUI_WORK/portrait.avif" 2-avif

# A photo file over 80 MiB is refused before it is read, with its own message.
cp "$GUI_WORK/IMG_0001.HEIC" "$GUI_WORK/huge.heic"
truncate -s 83886081 "$GUI_WORK/huge.heic"
gui_start_app "$GUI_WORK/huge.heic"
height=$(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {split($2, s, "x"); print s[2]}')
width=$(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {split($2, s, "x"); print s[1]}')
gui_wait_pixel $((width / 2)) $((height - 40 - 3)) B45309 10
gui_shot 3-too-large
gui_close_app
grep -q ERROR "$GUI_LOG" && gui_fail "an error in the log"
echo "HEIF window test passed"
