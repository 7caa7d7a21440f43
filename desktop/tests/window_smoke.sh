#!/usr/bin/env bash
# The real window: under Xvfb the program opens its window, draws its background, and closes cleanly when
# asked the way a window manager asks (WM_DELETE_WINDOW). Without a display it logs a window-system error
# and still exits 0; without a usable data folder it runs without a log.
# Usage: window_smoke.sh PATH_OF_TAVIMORO
set -euo pipefail

app=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1
unset APPDATA WAYLAND_DISPLAY SDL_VIDEODRIVER

# In a sanitizer build: D-Bus (started by SDL) and Mesa keep a few allocations to the end of the process.
# The slow unwinder finds their frames, which the fast one loses in the uninstrumented libraries.
printf 'leak:libdbus-1.so\nleak:libGLX_mesa.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*/Brennwick/Tavimoro/logs/tavimoro.log; do
    [[ -f $log ]] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

first_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z INFO  Tavimoro 0\.1\.0 starting$'
last_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z INFO  Tavimoro closed$'

# Talks to the X server as a window manager would, with nothing beyond libX11:
#   x11.py close WINDOW   sends WM_DELETE_WINDOW (`xdotool windowclose` would destroy the window instead)
#   x11.py pixel WINDOW X Y   prints the pixel as RRGGBB
cat >"$work/x11.py" <<'PY'
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
command, window = sys.argv[1], int(sys.argv[2])
if command == "close":
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
        sys.exit("XSendEvent failed")
    x11.XFlush(display)
elif command == "pixel":
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    image = x11.XGetImage(display, window, int(sys.argv[3]), int(sys.argv[4]), 1, 1, all_planes, z_pixmap)
    if not image:
        sys.exit("XGetImage failed")
    print("%06X" % (x11.XGetPixel(image, 0, 0) & 0xFFFFFF))
x11.XCloseDisplay(display)
PY

# Runs inside the X server: start, wait for the window and its first frame, close, collect the status.
# The second run sees a work area too small for the default window, as a task bar would leave it (the
# server runs with -noreset, or the root window's property would vanish with the last client).
cat >"$work/in_x.sh" <<'SH'
set -u
app=$1 work=$2
run() {
  local name=$1 pid window drawn
  XDG_DATA_HOME=$work/$name timeout -k 5 90 "$app" >"$work/$name.out" 2>&1 &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tavimoro$' | head -n 1)
  if [[ -z $window ]]; then
    echo "$name: no window appeared" >>"$work/problems"
  else
    # The background (243, 247, 255) shows once the first frame is drawn.
    drawn=no
    for _ in $(seq 120); do
      if [[ $(python3 "$work/x11.py" pixel "$window" 40 40 2>/dev/null) == F3F7FF ]]; then
        drawn=yes
        break
      fi
      sleep 0.5
    done
    [[ $drawn == yes ]] || echo "$name: the window never showed its background" >>"$work/problems"
    python3 "$work/x11.py" close "$window" || echo "$name: could not send the close request" >>"$work/problems"
  fi
  wait "$pid"
  echo $? >"$work/$name.status"
}
run gui
xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1280, 760"
run small
SH

xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$work/in_x.sh" "$app" "$work" ||
  fail "xvfb-run failed"
[[ -f $work/problems ]] && fail "$(cat "$work/problems")"
for name in gui small; do
  status=$(cat "$work/$name.status")
  [[ $status == 0 ]] || fail "$name: exit status $status under Xvfb: $(cat "$work/$name.out")"
  log=$work/$name/Brennwick/Tavimoro/logs/tavimoro.log
  [[ -f $log ]] || fail "$name: no log file"
  head -n 1 "$log" | grep -Eq "$first_line" || fail "$name: first log line: $(head -n 1 "$log")"
  tail -n 1 "$log" | grep -Eq "$last_line" || fail "$name: last log line: $(tail -n 1 "$log")"
  grep -q ERROR "$log" && fail "$name: error in the log"
done
grep -q 'small work area' "$work/gui/Brennwick/Tavimoro/logs/tavimoro.log" && fail "gui: small work area on 1600x1000"
grep -Eq 'Z INFO  small work area 1280x760: opening maximized$' "$work/small/Brennwick/Tavimoro/logs/tavimoro.log" ||
  fail "small: no small work area line"

# No display: the window system fails, the crash dialog cannot show and returns at once.
status=0
env -u DISPLAY XDG_DATA_HOME="$work/headless" timeout -k 5 60 "$app" >"$work/headless.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "exit status $status without a display"
log=$work/headless/Brennwick/Tavimoro/logs/tavimoro.log
head -n 1 "$log" | grep -Eq "$first_line" || fail "first log line without a display: $(head -n 1 "$log")"
grep -Eq '^[0-9 :-]{19}Z ERROR window system error: .+' "$log" || fail "no window system error in the log"
tail -n 1 "$log" | grep -Eq "$last_line" || fail "last log line without a display: $(tail -n 1 "$log")"
grep -q "Details are in this log file:" "$work/headless.out" || fail "no apology on standard error"

# No data folder (its place is a file): no log, no message, still exit 0.
touch "$work/not-a-folder"
status=0
env -u DISPLAY XDG_DATA_HOME="$work/not-a-folder" LANG=C.UTF-8 SDL_PREFERRED_LOCALES=en timeout -k 5 60 "$app" \
  >"$work/nolog.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "exit status $status without a data folder"
[[ -f $work/not-a-folder && ! -s $work/not-a-folder ]] || fail "the file in the data folder's place changed"

echo "window smoke test passed"
