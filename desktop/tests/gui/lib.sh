# Shared by the real-window tests: source it, then
#   gui_begin NAME            a scratch folder, an Xvfb server of our own (GUI_SCREEN, 1600x1000 unless
#                             set; GUI_DPI, 96 unless set), artefacts folder
#   gui_start_app [ARGS...]   starts the app (data folder in the scratch folder), waits for its window
#   gui_wait_app_window [SECONDS] [WHAT]   waits for the window of an app started otherwise
#   gui_shot NAME             screenshot of the whole screen into the artefacts folder
#   gui_pixel X Y             RRGGBB at window coordinates
#   gui_wait_pixel X Y RRGGBB [SECONDS]
#   gui_move X Y, gui_click X Y, gui_drag X1 Y1 X2 Y2, gui_key KEY...
#   gui_wait_log REGEX [SECONDS], gui_close_app (checks exit status 0 and the closing line), gui_fail TEXT
#   gui_close_and_wait [WHAT] (the exit status only), gui_wait_window REGEX [SECONDS]
#   gui_blobs RRGGBB TOLERANCE [X0 Y0 X1 Y1]   patches of a colour in the window, largest first (blobs.py)
#   gui_wait_toast RRGGBB [SECONDS]   the toast's rectangle, once it shows; gui_cards_left   the editor's
#                             column of cards, where it starts
# Window coordinates are relative to the app window's top-left corner. Nothing here needs a window manager.
# Variables: GUI_APP (path of tavimoro), GUI_WORK, GUI_ARTIFACTS, GUI_WINDOW, GUI_PID, GUI_LOG, DISPLAY.

GUI_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

gui_fail() {
  echo "FAIL: $*" >&2
  [[ -n ${GUI_LOG:-} && -f $GUI_LOG ]] && { echo "--- log" >&2; cat "$GUI_LOG" >&2; }
  [[ -n ${GUI_WORK:-} && -f $GUI_WORK/app.out ]] && { echo "--- output" >&2; tail -n 40 "$GUI_WORK/app.out" >&2; }
  exit 1
}

gui_end() {
  [[ -n ${GUI_PID:-} ]] && kill "$GUI_PID" 2>/dev/null
  [[ -n ${GUI_XVFB_PID:-} ]] && kill "$GUI_XVFB_PID" 2>/dev/null
  [[ -n ${GUI_WORK:-} ]] && rm -rf "$GUI_WORK"
}

# gui_begin NAME: artefacts go to $GUI_ARTIFACTS_DIR/NAME (default: the working folder's artifacts/NAME).
gui_begin() {
  local name=$1
  GUI_WORK=$(mktemp -d)
  GUI_ARTIFACTS=${GUI_ARTIFACTS_DIR:-$PWD/artifacts}/$name
  mkdir -p "$GUI_ARTIFACTS"
  trap gui_end EXIT
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
  unset APPDATA WAYLAND_DISPLAY SDL_VIDEODRIVER DBUS_SESSION_BUS_ADDRESS
  # A sanitizer build: Mesa's compiled shaders, D-Bus and GTK keep allocations to the end of the process,
  # in frames that only the slow unwinder could name, and that unwinder on every allocation makes the
  # window too slow to test. Leaks of our own code are checked by the headless tests instead.
  export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  exec 9>"$GUI_WORK/display"
  # The screen's DPI sets the interface's scale; Xvfb's own default is not 96.
  Xvfb -displayfd 9 -screen 0 "${GUI_SCREEN:-1600x1000}x24" -dpi "${GUI_DPI:-96}" -nolisten tcp -noreset >"$GUI_WORK/xvfb.out" 2>&1 &
  GUI_XVFB_PID=$!
  local n
  for n in $(seq 100); do
    [[ -s $GUI_WORK/display ]] && break
    sleep 0.1
  done
  [[ -s $GUI_WORK/display ]] || gui_fail "Xvfb did not start: $(cat "$GUI_WORK/xvfb.out")"
  export DISPLAY=:$(head -n 1 "$GUI_WORK/display")
}

# gui_start_app [ARGS...]: the environment may add LANG and friends.
gui_start_app() {
  export XDG_DATA_HOME=$GUI_WORK/data XDG_CONFIG_HOME=$GUI_WORK/config
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
  GUI_LOG=$XDG_DATA_HOME/Brennwick/Tavimoro/logs/tavimoro.log
  timeout -k 5 300 "$GUI_APP" "$@" >"$GUI_WORK/app.out" 2>&1 &
  GUI_PID=$!
  gui_wait_app_window 60
}

# The first visible window whose name matches REGEX within SECONDS, or nothing. A search that times out
# fails its pipeline; that must not end a `set -e` script before its caller says what is missing.
gui_find_window() { timeout "$2" xdotool search --sync --onlyvisible --name "$1" | head -n 1 || true; }

# gui_wait_app_window [SECONDS] [WHAT]: sets GUI_WINDOW to the program's window; WHAT names the run in
# the failure.
gui_wait_app_window() {
  GUI_WINDOW=$(gui_find_window '^Tavimoro$' "${1:-60}")
  [[ -n $GUI_WINDOW ]] || gui_fail "${2:+$2: }no window appeared"
}

gui_shot() { import -window root "$GUI_ARTIFACTS/$1.png"; }

# One line per patch of touching pixels of about that colour: LEFT TOP RIGHT BOTTOM PIXELS, window
# coordinates, right and bottom exclusive; the search region likewise.
gui_blobs() { import -window "$GUI_WINDOW" -depth 8 ppm:- | python3 "$GUI_LIB_DIR/blobs.py" "$@"; }

gui_pixel() { python3 "$GUI_LIB_DIR/x11.py" pixel "$GUI_WINDOW" "$1" "$2"; }

gui_wait_pixel() {
  local x=$1 y=$2 want=$3 seconds=${4:-20} i
  for i in $(seq $((seconds * 10))); do
    [[ $(gui_pixel "$x" "$y" 2>/dev/null) == "$want" ]] && return 0
    sleep 0.1
  done
  gui_fail "pixel ($x, $y) is $(gui_pixel "$x" "$y"), not $want, after ${seconds} s"
}

gui_wait_log() {
  local pattern=$1 seconds=${2:-30} i
  for i in $(seq $((seconds * 10))); do
    [[ -f $GUI_LOG ]] && grep -Eq "$pattern" "$GUI_LOG" && return 0
    sleep 0.1
  done
  gui_fail "the log never matched: $pattern"
}

# `xdotool mousemove` warps the pointer, which makes no raw motion event, and SDL reads the pointer's
# place again only after one: a nudge through XTEST makes it.
gui_move() {
  xdotool mousemove --window "$GUI_WINDOW" "$1" "$2"
  xdotool mousemove_relative -- 1 0
  xdotool mousemove_relative -- -1 0
}

# The toolkit needs to see the pointer arrive before a press counts.
gui_click() {
  gui_move "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.15
}

# The steps are relative XTEST moves: while a button is held SDL sees nothing of a warp.
gui_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i steps=8 x y
  gui_move "$x1" "$y1"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.1
  for i in $(seq $steps); do
    x=$((x1 + (x2 - x1) * i / steps)) y=$((y1 + (y2 - y1) * i / steps))
    xdotool mousemove_relative -- $((x - x1 - (x2 - x1) * (i - 1) / steps)) $((y - y1 - (y2 - y1) * (i - 1) / steps))
    sleep 0.05
  done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.2
}

# Keys go to the focused window; without a window manager focus must be given by hand.
gui_key() {
  xdotool windowfocus --sync "$GUI_WINDOW" 2>/dev/null || true
  xdotool key --window "$GUI_WINDOW" --clearmodifiers "$@"
  sleep 0.2
}

# Waits for a window whose name matches and prints its id.
gui_wait_window() {
  local id
  id=$(gui_find_window "$1" "${2:-20}")
  [[ -n $id ]] || gui_fail "no window named like $1"
  echo "$id"
}

# gui_wait_toast RRGGBB [SECONDS]: waits for the toast, the patch of its fill whose lower edge is 40 px
# above the window's bottom, and prints its LEFT TOP RIGHT BOTTOM (window coordinates, exclusive).
gui_wait_toast() {
  local colour=$1 seconds=${2:-10} height patch i
  height=$(xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ {split($2, s, "x"); print s[2]}')
  for i in $(seq $((seconds * 4))); do
    patch=$(gui_blobs "$colour" 4 0 $((height / 2)) 100000 "$height" |
      awk -v b=$((height - 40)) '$4 >= b - 2 && $4 <= b + 2 && $3 - $1 >= 100 { print $1, $2, $3, $4; exit }')
    [[ -n $patch ]] && { echo "$patch"; return 0; }
    sleep 0.25
  done
  gui_fail "no toast in $colour 40 px above the bottom after $seconds s"
}

# Where the editor's right-hand column of cards starts at the window's present width.
gui_cards_left() {
  xdotool getwindowgeometry "$GUI_WINDOW" | awk '/Geometry/ { split($2, s, "x"); a = s[1] - 28; r = 0.42 * a
    r = r < 360 ? 360 : r > 520 ? 520 : r; printf "%d\n", 14 + a - r - 8 }'
}

# gui_close_and_wait [WHAT]: closes the window as a window manager would; the run must end with status 0.
gui_close_and_wait() {
  python3 "$GUI_LIB_DIR/x11.py" close "$GUI_WINDOW" || gui_fail "${1:+$1: }could not send the close request"
  local status=0
  wait "$GUI_PID" || status=$?
  GUI_PID=
  [[ $status == 0 ]] || gui_fail "${1:+$1: }exit status $status"
}

# Closes the window and checks the end of the run, the log's closing line too.
gui_close_app() {
  gui_close_and_wait
  tail -n 1 "$GUI_LOG" | grep -Eq 'Z INFO  Tavimoro closed$' || gui_fail "last log line: $(tail -n 1 "$GUI_LOG")"
}

# CPU seconds the app has used so far (user + system).
gui_cpu_seconds() {
  local ticks
  ticks=$(awk '{print $14 + $15}' "/proc/$(pgrep -P "$GUI_PID" -x tavimoro || echo "$GUI_PID")/stat")
  echo "scale=3; $ticks / $(getconf CLK_TCK)" | bc
}
