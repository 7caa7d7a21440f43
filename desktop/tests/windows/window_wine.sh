#!/usr/bin/env bash
# tavimoro.exe in a real window under Wine, beside the Linux build on the same screen: started with a
# portrait, its editor shows both handles where the Linux program puts them (within 2 px); Ctrl+S
# through Wine's own save dialog writes the online JPEG, byte for byte the Linux program's for the same
# photo, document and handles; the settings and the log are in the prefix's %APPDATA%; the window
# closes with status 0. Started again at 144 DPI (Wine's LogPixels), the window is 1240 x 820 points
# (1860 x 1230 px) and its picture, brought back to the 96 DPI size, matches the 96 DPI one.
# Usage: window_wine.sh TAVIMORO_EXE LINUX_TAVIMORO     (77 = skipped)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1
linux_app=$2
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

[[ -x $linux_app ]] || { echo "skipped: no Linux build at $linux_app to compare with (build it first)"; exit 77; }
[[ -n ${TAVIMORO_FIXTURES:-} ]] || { echo "skipped: TAVIMORO_FIXTURES is not set"; exit 77; }
command -v wine >/dev/null || { echo "skipped: no wine"; exit 77; }
photo=$TAVIMORO_FIXTURES/portraits/ppp_001.jpg
[[ -f $photo ]] || { echo "skipped: no $photo"; exit 77; }

BLUE=2F6FD6
GREEN=1F9D6B

# Room for the window at 144 DPI.
GUI_SCREEN=2400x1500
wine_begin window_wine

window_size() { xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}'; }

# The centre of the largest patch of a handle's colour in the editor (the left 58 % of the window).
dot() {
  local size patch i
  read -r -a size <<<"$(window_size)"
  for i in $(seq 100); do
    patch=$(gui_blobs "$1" 8 0 60 $((size[0] * 58 / 100)) "${size[1]}" | head -n 1)
    [[ -n $patch ]] && break
    sleep 0.2
  done
  [[ -n $patch ]] || gui_fail "no dot of colour $1"
  read -r -a patch <<<"$patch"
  echo $(((patch[0] + patch[2]) / 2)) $(((patch[1] + patch[3]) / 2))
}

# ---- the Linux program ----
mkdir -p "$GUI_WORK/linux"
GUI_APP=$linux_app
gui_start_app "$photo"
gui_wait_log 'INFO  photo [0-9]+x[0-9]+, faces found: 1' 60
sleep 1
read -r -a linux_top <<<"$(dot $BLUE)"
read -r -a linux_chin <<<"$(dot $GREEN)"
linux_size=$(window_size)
gui_shot linux-editor
gui_key ctrl+s
dialog=$(gui_wait_window 'Save photo for online forms' 20)
sleep 0.6
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "$GUI_WORK/linux/online.jpg"
xdotool key --clearmodifiers Return
gui_wait_log 'INFO  saved a file' 30
gui_close_app

# ---- the Windows program under Wine ----
mkdir -p "$GUI_WORK/windows"
wine_open_photo "$exe" "$photo" tavimoro.exe
read -r -a top <<<"$(dot $BLUE)"
read -r -a chin <<<"$(dot $GREEN)"
gui_shot windows-editor
xdotool mousemove 0 0
sleep 0.5
import -window "$GUI_WINDOW" "$GUI_ARTIFACTS/windows-96.png"
[[ $(window_size) == "$linux_size" ]] || gui_fail "window $(window_size), the Linux one $linux_size"
for pair in "top ${top[*]} ${linux_top[*]}" "chin ${chin[*]} ${linux_chin[*]}"; do
  read -r name x y lx ly <<<"$pair"
  echo "$name dot: Windows ($x, $y), Linux ($lx, $ly)"
  ((x - lx <= 2 && lx - x <= 2 && y - ly <= 2 && ly - y <= 2)) || gui_fail "the $name dot is more than 2 px off"
done

# Wine's dialog starts with the proposed name selected in its name field; Ctrl+A does not select there.
gui_key ctrl+s
dialog=$(gui_wait_window 'Save photo for online forms' 30)
sleep 1
gui_shot windows-save-dialog
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers End shift+Home
xdotool type --delay 20 "Z:${GUI_WORK//\//\\}\\windows\\online"
sleep 0.3
xdotool key --clearmodifiers Return
gui_wait_log 'INFO  saved a file' 30
[[ -f $GUI_WORK/windows/online.jpg ]] || gui_fail "no online.jpg written (folder: $(ls "$GUI_WORK/windows"))"
cmp "$GUI_WORK/linux/online.jpg" "$GUI_WORK/windows/online.jpg" ||
  gui_fail "the Windows JPEG differs from the Linux one"
echo "online JPEG: $(stat -c %s "$GUI_WORK/windows/online.jpg") bytes, the same as the Linux build's"
cp "$GUI_WORK/windows/online.jpg" "$GUI_ARTIFACTS/online.jpg"

[[ -f $WINE_APPDATA/settings.json ]] || gui_fail "no settings.json in %APPDATA%\\Brennwick\\Tavimoro"
grep -q '"last_dir"' "$WINE_APPDATA/settings.json" ||
  gui_fail "settings without last_dir: $(cat "$WINE_APPDATA/settings.json")"
gui_close_app

# ---- the Windows program at 144 DPI ----
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
mv "$GUI_LOG" "$GUI_WORK/windows-96.log"
wine_open_photo "$exe" "$photo" 'tavimoro.exe at 144 DPI'
sleep 0.5
[[ $(window_size) == "1860 1230" ]] || gui_fail "window $(window_size) at 144 DPI, not 1860 1230"
import -window "$GUI_WINDOW" "$GUI_ARTIFACTS/windows-144.png"
# Mean absolute grey-level difference (0-255), as the Linux scale test measures it: about 2.4 for the
# editor; the 1x content in the larger window, or a size left unscaled, gives 10 and more.
convert "$GUI_ARTIFACTS/windows-144.png" -colorspace Gray -filter Box -resize '1240x820!' "$GUI_WORK/resized.png"
convert "$GUI_ARTIFACTS/windows-96.png" -colorspace Gray "$GUI_WORK/base.png"
d=$({ compare -metric MAE "$GUI_WORK/base.png" "$GUI_WORK/resized.png" null: 2>&1 || true; } | awk '{print $1 / 257}')
echo "144 DPI window brought to 96 DPI: mean grey-level difference $d"
python3 -c "import sys; sys.exit(0 if $d < 4 else 1)" || gui_fail "the 144 DPI window differs from the 96 DPI one by $d"
gui_close_and_wait 'tavimoro.exe at 144 DPI'
echo "window_wine passed"
