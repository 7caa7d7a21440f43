#!/usr/bin/env bash
# The Debian package as cpack makes it: dependencies found by dpkg-shlibdeps, the licence in its place,
# lintian without an error, and the unpacked tavimoro-cli turning a portrait into an online-form JPEG
# (a drawn stand-in with its handles given, and a real face when TAVIMORO_FIXTURES names the fixtures).
# Usage: debian_package.sh BUILD_DIR SANITIZED    (77 = skipped)
set -euo pipefail
build=$1
sanitized=$2
here=$(cd "$(dirname "$0")" && pwd)
if [[ $sanitized == 1 ]]; then
  echo "skipped: this is a sanitizer build, whose programs need the sanitizer runtime and are never" \
    "shipped; the normal build makes and checks the package"
  exit 77
fi
cpack=${CPACK:-cpack}
for tool in "$cpack" dpkg-deb dpkg-shlibdeps lintian python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (./dev.sh installs it)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"
  fail "cpack failed"
}
debs=("$scratch"/out/*.deb)
deb=${debs[0]}
[[ -f $deb ]] || fail "cpack made no .deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsdl2 libgtk-3-0 libjpeg62-turbo libheif1 libheif-plugin-libde265 libheif-plugin-dav1d; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: dpkg-shlibdeps did not run or missed it"
done

root=$scratch/root
dpkg -x "$deb" "$root"
copyright=$root/usr/share/doc/tavimoro/copyright
[[ -s $copyright ]] || fail "no /usr/share/doc/tavimoro/copyright"
grep -q "GNU GENERAL PUBLIC LICENSE\|GNU General Public License" "$copyright" || fail "the copyright file holds no licence"

cli=$root/usr/bin/tavimoro-cli
cd "$scratch"
python3 "$here/make_portrait.py" drawn.bmp 800 1000
"$cli" --top 400,220 --chin 400,620 --online drawn.jpg drawn.bmp >drawn.out || {
  cat drawn.out
  fail "the unpacked tavimoro-cli failed on the drawn portrait"
}
[[ $(head -c 3 drawn.jpg | od -An -tx1 | tr -d ' ') == ffd8ff ]] || fail "drawn.jpg is not a JPEG"
if [[ -n ${TAVIMORO_FIXTURES:-} ]]; then
  # 4: written, but the photo needs a look (its head is close under the top edge).
  "$cli" --json --online face.jpg "$TAVIMORO_FIXTURES/heads/obama.jpg" >face.json || [[ $? == 4 ]] ||
    fail "the unpacked tavimoro-cli failed on a real portrait"
  grep -Eq '"faces": *1,' face.json || { cat face.json; fail "no face found in the real portrait"; }
  [[ -s face.jpg ]] || fail "no JPEG from the real portrait"
else
  echo "note: TAVIMORO_FIXTURES is not set, so the real-face run was left out"
fi

# Errors fail; warnings and notes are shown for the reader of the log.
lintian --fail-on error --no-tag-display-limit "$deb" | tee lintian.out || fail "lintian reports errors"
echo "package valid"
