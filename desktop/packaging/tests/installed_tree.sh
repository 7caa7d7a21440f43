#!/usr/bin/env bash
# An install into a scratch folder passes the desktop's own validators: the desktop entry, the AppStream
# metainfo on its own and with the tree it describes (its entry and icon found), icons of the sizes
# their folders name, a release entry for this version, and installed programs that run.
# Usage: installed_tree.sh BUILD_DIR VERSION    (77 = skipped)
set -euo pipefail
build=$1
version=$2
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (./dev.sh installs it)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$scratch "${CMAKE:-cmake}" --install "$build" --prefix /usr >"$scratch/install.log" || {
  cat "$scratch/install.log"
  fail "cmake --install failed"
}
share=$scratch/usr/share

entries=("$share"/applications/*.desktop)
[[ -f ${entries[0]} ]] || fail "no desktop entry installed"
for entry in "${entries[@]}"; do
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $(basename "$entry")"
done

metainfo=("$share"/metainfo/*.metainfo.xml)
[[ -f ${metainfo[0]} ]] || fail "no AppStream metainfo installed"
for file in "${metainfo[@]}"; do
  appstreamcli validate --no-net "$file" || fail "appstreamcli rejects $(basename "$file")"
  grep -q "<release version=\"$version\"" "$file" || fail "$(basename "$file") has no release $version"
done
appstreamcli validate-tree --no-net "$scratch" || fail "appstreamcli rejects the installed tree"

# The icon theme takes a folder's name at its word.
for folder in "$share"/icons/hicolor/*x*/apps; do
  side=$(basename "$(dirname "$folder")")
  for icon in "$folder"/*.png; do
    size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$icon")
    [[ $size == "$side" ]] || fail "$icon is $size, not $side"
  done
done
[[ $(ls "$share"/icons/hicolor | wc -l) -ge 3 ]] || fail "icons at fewer than three sizes"

for program in tavimoro-cli; do
  out=$("$scratch/usr/bin/$program" --version) || fail "installed $program --version failed"
  [[ $out == *"$version"* ]] || fail "installed $program --version says: $out"
done
[[ -x $scratch/usr/bin/tavimoro ]] || fail "tavimoro is not installed"
echo "installed tree valid"
