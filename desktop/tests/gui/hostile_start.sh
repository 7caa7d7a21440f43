#!/usr/bin/env bash
# The program always starts: with a settings file that is a FIFO, a link to an endless device, huge, or
# valid up to a NUL byte; with a log file that is a FIFO; and without a home folder, in a temporary
# folder where a link or a folder of someone else's waits. Each start must reach the start screen (the
# white header strip after the splash) and close cleanly; the bound only tells a hang from a slow start,
# the time itself is printed. Then a fatal signal: the crash apology shows in a box of its own, and the
# program ends of the signal once it is dismissed.
# Usage: hostile_start.sh PATH_OF_TAVIMORO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
GUI_APP=$(realpath "$1")
gui_begin hostile_start
export LANG=C.UTF-8 SDL_PREFERRED_LOCALES=en_US

# prepare NAME: a data folder of its own through XDG_DATA_HOME, in $data.
prepare() {
  export XDG_DATA_HOME=$GUI_WORK/$1/data XDG_CONFIG_HOME=$GUI_WORK/$1/config
  data=$XDG_DATA_HOME/Brennwick/Tavimoro
  mkdir -p "$data/logs" "$XDG_CONFIG_HOME"
}

# start NAME: starts the program with the environment as prepared, waits for the start screen, shoots it.
start() {
  local name=$1 began ended
  began=$(date +%s%N)
  timeout -k 5 120 "$GUI_APP" >"$GUI_WORK/$name.out" 2>&1 &
  GUI_PID=$!
  gui_wait_app_window 30 "$name"
  gui_wait_pixel 6 6 FFFFFF 30
  ended=$(date +%s%N)
  echo "$name: start screen after $(((ended - began) / 1000000)) ms"
  gui_shot "$name"
}

# The settings file: each case logs one warning, and the start screen is the defaults' (light, English).
settings_case() {  # NAME WARNING MAKE...
  local name=$1 warning=$2
  shift 2
  prepare "$name"
  "$@" "$data/settings.json"
  GUI_LOG=$data/logs/tavimoro.log
  start "$name"
  gui_close_and_wait "$name"
  [[ $(grep -c 'WARN ' "$GUI_LOG") == 1 ]] && grep -qF "WARN  $warning" "$GUI_LOG" ||
    gui_fail "$name: expected the one warning: $warning"
}
fifo() { mkfifo "$1"; }
zero() { ln -s /dev/zero "$1"; }
urandom() { ln -s /dev/urandom "$1"; }
huge() { truncate -s 300M "$1"; }
nul_then_garbage() { printf '{"lang":"De","theme":"Dark"}\0garbage' >"$1"; }
not_regular='settings.json unreadable (not a regular file); using defaults'
settings_case settings-fifo "$not_regular" fifo
settings_case settings-dev-zero "$not_regular" zero
settings_case settings-dev-urandom "$not_regular" urandom
settings_case settings-huge 'settings.json unreadable (larger than 65536 bytes); using defaults' huge
settings_case settings-nul 'settings.json unreadable (NUL byte at offset 28); using defaults' nul_then_garbage

# The log file a FIFO: the program runs without a log, and the FIFO stays as it was.
prepare log-fifo
mkfifo "$data/logs/tavimoro.log"
GUI_LOG=
start log-fifo
gui_close_and_wait log-fifo
[[ -p $data/logs/tavimoro.log ]] || gui_fail "log-fifo: the FIFO was replaced"

# No home folder: the data folder lies in the temporary folder, which other users share.
no_home() {  # NAME: the data folder in $data
  unset XDG_DATA_HOME HOME
  export TMPDIR=$GUI_WORK/$1/tmp XDG_CONFIG_HOME=$GUI_WORK/$1/config
  mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME"
  data=$TMPDIR/Brennwick/Tavimoro
}
saved_home=$HOME

# A private folder of the user's own with a link planted where the log goes: it is not followed.
no_home temp-link
mkdir -p -m 700 "$TMPDIR/Brennwick" "$data" "$data/logs"
echo "someone else's file" >"$GUI_WORK/victim"
ln -s "$GUI_WORK/victim" "$data/logs/tavimoro.log"
start temp-link
gui_close_and_wait temp-link
[[ $(cat "$GUI_WORK/victim") == "someone else's file" ]] || gui_fail "temp-link: the log followed the link"

# A folder open to everyone, as another user would have left it, with settings in it: not used at all.
no_home temp-open
mkdir -p "$data/logs"
chmod 777 "$TMPDIR/Brennwick"
printf '{"theme": "Dark"}' >"$data/settings.json"
start temp-open
gui_close_and_wait temp-open
[[ -z $(ls -A "$data/logs") ]] || gui_fail "temp-open: the log was written into a folder open to everyone"

# And the ordinary case there: the folders are made private and the log is written.
no_home temp-fresh
start temp-fresh
gui_close_and_wait temp-fresh
[[ $(stat -c %a "$TMPDIR/Brennwick") == 700 && $(stat -c %a "$data") == 700 ]] || gui_fail "temp-fresh: folders not private"
GUI_LOG=$data/logs/tavimoro.log
tail -n 1 "$GUI_LOG" | grep -Eq 'Z INFO  Tavimoro closed$' || gui_fail "temp-fresh: no closing line in the log"
export HOME=$saved_home
unset TMPDIR

# A fatal signal: the apology in a box of its own; dismissed, the program ends of the signal.
prepare crash
GUI_LOG=$data/logs/tavimoro.log
start crash
app=$(pgrep -P "$GUI_PID" -x tavimoro)
kill -SEGV "$app"
# The box is a top-level window named like the program's, without the program's window class (which
# is also why xdotool's name search passes it by).
box=
for _ in $(seq 100); do
  box=$(xwininfo -root -children | awk '/^ *0x[0-9a-f]+ "Tavimoro": \(\)/ {print $1; exit}')
  [[ -n $box ]] && break
  sleep 0.1
done
[[ -n $box ]] || gui_fail "crash: no apology box appeared ($(cat "$GUI_WORK/crash.out"))"
sleep 0.5
gui_shot crash-apology
grep -q 'ERROR fatal signal SIGSEGV$' "$GUI_LOG" || gui_fail "crash: the signal was not logged"
kill -0 "$app" 2>/dev/null || gui_fail "crash: the program ended before the apology was dismissed"
xdotool windowfocus --sync "$box"
xdotool key Return
status=0
wait "$GUI_PID" || status=$?
GUI_PID=
[[ $status == $((128 + 11)) ]] || gui_fail "crash: exit status $status, not that of SIGSEGV"
echo "ok"
