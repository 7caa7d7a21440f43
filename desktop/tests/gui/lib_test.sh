#!/usr/bin/env bash
# The shared helpers' own failures: a window that never appears is reported as such, where a timed-out
# search used to end the calling script silently.
# Usage: lib_test.sh [PATH_OF_TAVIMORO]   (the program is not started)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# expect_failure TEXT CALL: CALL in a script of its own, set up as a test script is, must fail saying TEXT
# and go no further.
expect_failure() {
  local wanted=$1 call=$2 said status=0
  said=$(bash -c 'set -euo pipefail; source "$1"; gui_begin lib_test; sleep 60 & GUI_PID=$!; '"$call"'; echo "went on"' \
    _ "$here/lib.sh" 2>&1) || status=$?
  [[ $status == 1 && $said == *"FAIL: $wanted"* && $said != *"went on"* ]] ||
    { echo "FAIL: $call: status $status, said: $said" >&2; exit 1; }
  echo "$call: $wanted"
}
expect_failure 'no window named like ^Save$' "gui_wait_window '^Save\$' 1"
expect_failure 'first start: no window appeared' "gui_wait_app_window 1 'first start'"
expect_failure 'no window appeared' 'gui_wait_app_window 1'
echo ok
