#!/usr/bin/env bash
# The real window: under Xvfb the program opens its window, draws its background, and closes cleanly when
# asked the way a window manager asks (WM_DELETE_WINDOW). Without a display it logs a window-system error
# and still exits 0; without a usable data folder it runs without a log.
# Usage: window_smoke.sh PATH_OF_TAVIMORO VERSION
set -euo pipefail

app=$(realpath "$1")
version=${2//./\\.}
x11=$(cd "$(dirname "$0")" && pwd)/x11.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1
unset APPDATA WAYLAND_DISPLAY SDL_VIDEODRIVER

# A sanitizer build: Mesa's compiled shaders, D-Bus and GTK keep allocations to the end of the process,
# in frames that only the slow unwinder could name, and that unwinder on every allocation makes the
# window too slow to test. Leaks of our own code are checked by the headless tests instead.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*/Brennwick/Tavimoro/logs/tavimoro.log; do
    [[ -f $log ]] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

first_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z INFO  Tavimoro '"$version"' starting$'
last_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z INFO  Tavimoro closed$'


# Runs inside the X server: start, wait for the window and its first frame, close, collect the status.
# The second run sees a work area too small for the default window, as a task bar would leave it (the
# server runs with -noreset, or the root window's property would vanish with the last client).
cat >"$work/in_x.sh" <<'SH'
set -u
app=$1 work=$2 x11=$3
run() {
  local name=$1 pid window drawn
  XDG_DATA_HOME=$work/$name timeout -k 5 90 "$app" >"$work/$name.out" 2>&1 &
  pid=$!
  # A search that times out must not end the script: the missing window is reported below.
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tavimoro$' | head -n 1 || true)
  if [[ -z $window ]]; then
    echo "$name: no window appeared" >>"$work/problems"
  else
    # The splash's background (243, 247, 255), or after it the white header strip, shows once the first
    # frame is drawn.
    drawn=no
    for _ in $(seq 120); do
      if [[ $(python3 "$x11" pixel "$window" 40 40 2>/dev/null) == @(F3F7FF|FFFFFF) ]]; then
        drawn=yes
        break
      fi
      sleep 0.5
    done
    [[ $drawn == yes ]] || echo "$name: the window never showed its background" >>"$work/problems"
    python3 "$x11" close "$window" || echo "$name: could not send the close request" >>"$work/problems"
  fi
  wait "$pid"
  echo $? >"$work/$name.status"
}
run gui
xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1280, 760"
run small
SH

xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96 -noreset" bash "$work/in_x.sh" "$app" "$work" "$x11" ||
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
