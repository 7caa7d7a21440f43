#!/usr/bin/env bash
# The installed desktop entry, started the way a file manager's "Open with" starts it (gio launch with
# the photo), runs the installed program, which opens that photo; closing the window ends it cleanly.
# Usage: launch_from_entry.sh PATH_OF_TAVIMORO    (needs TAVIMORO_BUILD_DIR; 77 = skipped)
set -euo pipefail
source "$(dirname "$0")/../../../tests/gui/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
command -v gio >/dev/null || { echo "skipped: gio is not installed (libglib2.0-bin; ./dev.sh installs it)"; exit 77; }
[[ -n ${TAVIMORO_BUILD_DIR:-} ]] || { echo "skipped: TAVIMORO_BUILD_DIR is not set"; exit 77; }
gui_begin launch_from_entry

root=$GUI_WORK/root
DESTDIR=$root "${CMAKE:-cmake}" --install "$TAVIMORO_BUILD_DIR" --prefix /usr >"$GUI_WORK/install.log" || gui_fail "cmake --install failed"
entry=$(ls "$root"/usr/share/applications/*.desktop | head -n 1)
program=$root/usr/bin/tavimoro
# A name with a space: %f must hand it over as one argument.
photo="$GUI_WORK/my portrait.bmp"
python3 "$here/make_portrait.py" "$photo" 900 1100

export XDG_DATA_HOME=$GUI_WORK/data XDG_CONFIG_HOME=$GUI_WORK/config
export XDG_DATA_DIRS=$root/usr/share:/usr/share PATH=$root/usr/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
GUI_LOG=$XDG_DATA_HOME/Brennwick/Tavimoro/logs/tavimoro.log
timeout 30 gio launch "$entry" "$photo" >"$GUI_WORK/app.out" 2>&1 || gui_fail "gio launch failed: $(cat "$GUI_WORK/app.out")"
gui_wait_app_window 60
# The process is no child of ours: gio started it.
GUI_PID=$(xdotool getwindowpid "$GUI_WINDOW")
[[ $(readlink "/proc/$GUI_PID/exe") == "$program" ]] ||
  gui_fail "the window belongs to $(readlink "/proc/$GUI_PID/exe"), not the installed program"

gui_wait_log 'INFO  photo 900x1100, faces found: 0$' 60
# The editor replaces the start screen once the photo is in.
sleep 2
gui_shot 1-opened
[[ $(grep -c 'opening a photo' "$GUI_LOG") == 1 ]] || gui_fail "not exactly one photo opened"

python3 "$GUI_LIB_DIR/x11.py" close "$GUI_WINDOW" || gui_fail "could not send the close request"
for _ in $(seq 100); do
  [[ -e /proc/$GUI_PID ]] || break
  sleep 0.1
done
[[ -e /proc/$GUI_PID ]] && gui_fail "the program did not end after the window was closed"
GUI_PID=
tail -n 1 "$GUI_LOG" | grep -Eq 'Z INFO  Tavimoro closed$' || gui_fail "last log line: $(tail -n 1 "$GUI_LOG")"
echo "opened through the desktop entry"
