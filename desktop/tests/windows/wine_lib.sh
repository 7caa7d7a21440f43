# Shared by the tests of the Windows program under Wine; sources ../gui/lib.sh. Source it, then
#   wine_begin NAME                gui_begin NAME and a fresh Wine prefix in the scratch folder (WINEPREFIX)
#   wine_open_photo EXE PHOTO WHAT starts EXE with PHOTO as "Open with" starts it, waits for its window
#                                  and for the faces it found; WHAT names the program in the failures
# Variables: those of gui/lib.sh, and WINE_APPDATA (the program's folder in the prefix's %APPDATA%).

# shellcheck source=../gui/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gui/lib.sh"

wine_end() { WINEPREFIX=$GUI_WORK/prefix wineserver -k 2>/dev/null || true; gui_end; }

wine_begin() {
  gui_begin "$1"
  export WINEPREFIX=$GUI_WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=d;mshtml=d'
  trap wine_end EXIT
  wineboot --init >/dev/null 2>&1
  wineserver -w
}

wine_open_photo() {
  local exe=$1 photo=$2 what=$3
  WINE_APPDATA=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Brennwick/Tavimoro
  GUI_LOG=$WINE_APPDATA/logs/tavimoro.log
  wine "$exe" "$photo" >"$GUI_WORK/app.out" 2>&1 &
  GUI_PID=$!
  gui_wait_app_window 90 "$what"
  gui_wait_log 'INFO  photo [0-9]+x[0-9]+, faces found: 1' 90
  sleep 1
}
