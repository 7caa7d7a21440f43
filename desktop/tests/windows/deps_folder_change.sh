#!/usr/bin/env bash
# A build folder configured against one dependency folder of tools/deps/build.sh and then against
# another (new library versions or recipes) keeps nothing of the first in its cache: it compiles
# against and links the libraries of the new one.
# Usage: deps_folder_change.sh CMAKE SOURCE_DIR DEPS_PREFIX
set -euo pipefail
cmake=$1 source=$2 first=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Two folders side by side, as the cache holds them: copies of the given one, their pkg-config files
# naming where they now are.
copy() {
  cp -r "$first" "$1"
  sed -i "s|$first|$1|g" "$1"/lib/pkgconfig/*.pc
}
old=$work/deps/mingw-old
new=$work/deps/mingw-new
mkdir -p "$work/deps"
copy "$old"
copy "$new"

configure() {
  "$cmake" -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DTAVIMORO_DEPS_PREFIX="$1" >"$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log" >&2; fail "configuring against $1 failed"; }
}
# Moving on from one folder to the next; then the same in a build folder that kept no record of the
# folder it was configured against (one made before the record was kept).
for forgotten in no yes; do
  rm -rf "$work/build"
  configure "$old"
  grep -q "^HEIF_INCLUDE_DIRS:INTERNAL=$old/include" "$work/build/CMakeCache.txt" || fail "libheif was not found in $old"
  [[ $forgotten == yes ]] && sed -i '/^TAVIMORO_DEPS_PREFIX_SEEN:/d' "$work/build/CMakeCache.txt"
  configure "$new"
  if stale=$(grep -F "$old" "$work/build/CMakeCache.txt"); then
    fail "the cache still names the first folder (record forgotten: $forgotten): $(head -n 5 <<<"$stale")"
  fi
  grep -q "^HEIF_INCLUDE_DIRS:INTERNAL=$new/include" "$work/build/CMakeCache.txt" || fail "libheif was not found in $new"
done
echo "deps_folder_change passed"
