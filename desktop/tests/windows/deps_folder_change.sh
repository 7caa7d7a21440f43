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
# The second folder: a copy of the first, its pkg-config files naming where they now are.
second=$work/deps
cp -r "$first" "$second"
sed -i "s|$first|$second|g" "$second"/lib/pkgconfig/*.pc

configure() {
  "$cmake" -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DTAVIMORO_DEPS_PREFIX="$1" >"$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log" >&2; fail "configuring against $1 failed"; }
}
configure "$first"
grep -q "^HEIF_INCLUDE_DIRS:INTERNAL=$first/include" "$work/build/CMakeCache.txt" || fail "libheif was not found in $first"
configure "$second"
if stale=$(grep -F "$first" "$work/build/CMakeCache.txt"); then
  fail "the cache still names the first folder: $(head -n 5 <<<"$stale")"
fi
grep -q "^HEIF_INCLUDE_DIRS:INTERNAL=$second/include" "$work/build/CMakeCache.txt" || fail "libheif was not found in $second"
echo "deps_folder_change passed"
