#!/usr/bin/env bash
# The installer under Wine: a silent install puts both programs under Program Files with the Start-menu
# entry and the "Open with" registrations; the installed program opens a photo; a silent uninstall
# leaves nothing under Program Files and no registry entry, and the user's data folder stays.
# Usage: installer_wine.sh SETUP_EXE     (77 = skipped)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
setup=$1
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

[[ -f $setup ]] || { echo "skipped: no installer at $setup (cmake --build DIR --target installer)"; exit 77; }
[[ -n ${TAVIMORO_FIXTURES:-} ]] || { echo "skipped: TAVIMORO_FIXTURES is not set"; exit 77; }
photo=$TAVIMORO_FIXTURES/portraits/ppp_001.jpg
[[ -f $photo ]] || { echo "skipped: no $photo"; exit 77; }

wine_begin installer_wine

program_dir=$WINEPREFIX/drive_c/Program\ Files/Tavimoro
registry() { wineserver -w; cat "$WINEPREFIX/system.reg"; }

wine "$setup" /S
wineserver -w
for file in tavimoro.exe tavimoro-cli.exe licenses.txt uninstall.exe; do
  [[ -f $program_dir/$file ]] || gui_fail "no $file under Program Files after the install: $(ls "$program_dir" 2>&1)"
done
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Tavimoro.lnk
[[ -f $menu ]] || gui_fail "no Start-menu entry"
reg=$(registry)
for key in 'Software\\\\Classes\\\\Brennwick.Tavimoro.Photo\\\\shell\\\\open\\\\command' \
  'Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Brennwick.Tavimoro'; do
  grep -qi "^\[$key\]" <<<"$reg" || gui_fail "no registry key $key after the install"
done
# The values of one key of system.reg (its backslashes doubled there), one a line.
key_values() {
  KEY="[${1//\\/\\\\}]" awk 'index(tolower($0), tolower(ENVIRON["KEY"])) == 1 { inside = 1; next }
    inside && /^$/ { exit } inside && /^"/ { print }' <<<"$reg"
}
# "Open with" offers exactly the types the Windows build opens: those of the open dialog, .avif only
# when the build decodes it (TAVIMORO_OFFERS_AVIF=1).
types=(.bmp .gif .heic .heif .jpeg .jpg .png .tif .tiff .webp)
[[ ${TAVIMORO_OFFERS_AVIF:-0} == 1 ]] && types=(.avif "${types[@]}")
supported=$(key_values 'Software\Classes\Applications\tavimoro.exe\SupportedTypes' | sed 's/^"\([^"]*\)".*/\1/' | LC_ALL=C sort)
[[ $supported == "$(printf '%s\n' "${types[@]}")" ]] ||
  gui_fail "the program lists the types ${supported//$'\n'/ }, not ${types[*]}"
for type in "${types[@]}"; do
  key_values "Software\Classes\\$type\OpenWithProgids" | grep -q '^"Brennwick.Tavimoro.Photo"=' ||
    gui_fail "$type does not offer Tavimoro under Open with"
done

# The installed program, started as "Open with" starts it, opens the photo and closes with status 0.
wine_open_photo 'C:\Program Files\Tavimoro\tavimoro.exe' "$photo" 'the installed program'
gui_shot installed-program
gui_close_and_wait 'the installed program'

wine 'C:\Program Files\Tavimoro\uninstall.exe' /S
wineserver -w
# The uninstaller copies itself away and removes the folder from there: wait for it.
for i in $(seq 100); do
  [[ -e $program_dir ]] || break
  sleep 0.2
done
[[ ! -e $program_dir ]] || gui_fail "left under Program Files: $(ls -A "$program_dir")"
[[ ! -e $menu ]] || gui_fail "the Start-menu entry stayed"
reg=$(registry)
if grep -qi 'Brennwick' <<<"$reg"; then
  gui_fail "registry entries stayed: $(grep -i 'Brennwick' <<<"$reg" | head -n 5)"
fi
[[ -f $GUI_LOG ]] || gui_fail "the uninstall removed the user's data folder"
echo "installer_wine passed"
