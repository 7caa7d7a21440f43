#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests: a prefix of its own (WINEPREFIX, by default
# wine-prefix/ beside the build's bin/ folder), no Wine chatter, no display unless one is set. The
# first run makes the prefix; its exit status is the program's. A program that ends without printing
# anything never started (a test prints at least its filter line): Wine sometimes fails so when the
# last server is shutting down as a new program connects, so it is run again, up to three times.
set -euo pipefail
program=$1
shift
if [[ -z ${WINEPREFIX:-} ]]; then
  bin=$(cd "$(dirname "$program")" && pwd)
  export WINEPREFIX=$(dirname "$bin")/wine-prefix
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No dialog asking to install Mono or Gecko into a new prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=d;mshtml=d}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  # One test at a time makes the prefix; the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [[ -f $WINEPREFIX/system.reg ]] || { wineboot --init >/dev/null 2>&1; wineserver -w; }
  exec 9>&-
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  status=0
  wine "$program" "$@" | tee "$out" || status=$?
  [[ $status -eq 0 || -s $out ]] && break
  echo "wine-run: $(basename "$program") ended with status $status before printing anything (attempt $attempt)" >&2
  sleep 1
done
exit "$status"
