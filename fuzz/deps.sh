#!/usr/bin/env bash
# The photo decoders' libraries for the fuzzers, built from Debian's source packages at the versions the
# normal build links (zlib, libjpeg-turbo, libspng, giflib, libwebp, libtiff, expat, Exiv2, and the
# stb_image of libstb-dev), static and instrumented like our own code (libFuzzer's coverage,
# AddressSanitizer, UndefinedBehaviorSanitizer), so that coverage and memory checks reach inside them.
# Built once into a folder named after the versions, the compiler and this script; prints the folder,
# the prefix to hand to CMake (fuzz/run.sh does).
#   fuzz/deps.sh [CACHE]     CACHE defaults to build-fuzz-deps
# Needs Debian's source packages: without a deb-src entry, one is made from the machine's own deb entry.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

cache=$(mkdir -p "${1:-build-fuzz-deps}" && cd "${1:-build-fuzz-deps}" && pwd)
cc=${CC:-$(command -v clang-19 || command -v clang)}
cxx=${CXX:-$(command -v clang++-19 || command -v clang++)}
jobs=${JOBS:-4}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
# The build's own test programs must not stop it over a leak.
export ASAN_OPTIONS=detect_leaks=0

# Source package and the development package whose installed version the normal build links.
sources=(zlib:zlib1g-dev libjpeg-turbo:libjpeg62-turbo-dev libspng:libspng-dev giflib:libgif-dev
  libwebp:libwebp-dev tiff:libtiff-dev expat:libexpat1-dev exiv2:libexiv2-dev libstb:libstb-dev)

declare -A version
for pair in "${sources[@]}"; do
  source=${pair%%:*}
  dev=${pair#*:}
  version[$source]=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null) ||
    { echo "fuzz/deps.sh: $dev is not installed (see dev.sh)" >&2; exit 2; }
done

key=$({
  cat "$0"
  "$cc" --version | head -n 1
  "$cxx" --version | head -n 1
  for source in "${!version[@]}"; do echo "$source ${version[$source]}"; done | sort
} | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
log=$cache/build-$key.log
echo "fuzz/deps.sh: building the instrumented libraries into $prefix (log: $log)" >&2
exec 3>&2 4>&1 >"$log" 2>&1
trap 'echo "fuzz/deps.sh: failed, see $log" >&3' ERR
rm -rf "$prefix" "$cache/src-$key"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$cache/src-$key"
work=$cache/src-$key

ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then return 0; fi
  local own=/etc/apt/sources.list.d/debian.sources
  [ -f "$own" ] || { echo "no deb-src entry and no $own to make one from" >&2; return 1; }
  sed -e 's/^Types: deb$/Types: deb-src/' "$own" >/etc/apt/sources.list.d/tavimoro-deb-src.sources
  apt-get update -qq
}

# The installed version when the archive still has it; otherwise the newest of the same upstream
# version (a security update the mirror has replaced).
fetch() {
  local source=$1 wanted=${version[$1]}
  cd "$work"
  if ! apt-get source --download-only "$source=$wanted"; then
    local upstream=${wanted#*:}
    upstream=${upstream%-*}
    local candidate
    for candidate in $(apt-cache showsrc "$source" | awk '/^Version:/ {print $2}' | sort -u -r -V); do
      local other=${candidate#*:}
      [ "${other%-*}" = "$upstream" ] || continue
      apt-get source --download-only "$source=$candidate" && { wanted=$candidate; break; }
    done
  fi
  local dsc
  dsc=$(ls -t "${source}"_*.dsc | head -n 1)
  dpkg-source -x "$dsc" "$work/$source"
  echo "$source $wanted" >>"$prefix/VERSIONS"
  cd "$repo"
}

cmake_build() {  # source folder, options...
  local from=$1
  shift
  cmake -S "$from" -B "$from/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$from/build-fuzz" -j "$jobs"
  cmake --install "$from/build-fuzz"
}

pc_file() {  # name, version, libs, requires
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1, instrumented for fuzzing
Version: $2
Requires.private: $4
Cflags: -I\${includedir}
Libs: -L\${libdir} $3
EOF
}

ensure_deb_src
for pair in "${sources[@]}"; do
  source=${pair%%:*}
  [ "$source" = libstb ] || fetch "$source"
done

# zlib: its own configure script.
(cd "$work/zlib" && CC="$cc" CFLAGS="$flags" ./configure --static --prefix="$prefix" && make -j "$jobs" libz.a &&
  make install)

# Plain C, so that every part of the decoder is instrumented. Its build takes a relative library
# folder as relative to the source, not to the prefix.
cmake_build "$work/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
  -DCMAKE_INSTALL_LIBDIR="$prefix/lib"

# libspng: one source file, built as Debian builds it (no hand-written SIMD paths).
mkdir -p "$work/libspng/build-fuzz"
"$cc" $flags -DSPNG_STATIC -DSPNG_DISABLE_OPT -I"$prefix/include" -c "$work/libspng/spng/spng.c" \
  -o "$work/libspng/build-fuzz/spng.o"
ar rcs "$prefix/lib/libspng.a" "$work/libspng/build-fuzz/spng.o"
cp "$work/libspng/spng/spng.h" "$prefix/include/"
pc_file spng "${version[libspng]}" "-lspng" zlib

(cd "$work/giflib" && make -j "$jobs" libgif.a CC="$cc" OFLAGS="$flags")
cp "$work/giflib/libgif.a" "$prefix/lib/"
cp "$work/giflib/gif_lib.h" "$prefix/include/"
pc_file libgif "${version[giflib]}" "-lgif" ""

cmake_build "$work/libwebp" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF

cmake_build "$work/tiff" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
  -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg=ON -Dzlib=ON

# expat with CMake writes its feature macros without a value, which Debian's patches compare with 1.
cmake -S "$work/expat/expat" -B "$work/expat/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_DOCS=OFF
sed -i -E 's/^#define (XML_[A-Z_]+)$/#define \1 1/' "$work/expat/build-fuzz/expat_config.h"
cmake --build "$work/expat/build-fuzz" -j "$jobs"
cmake --install "$work/expat/build-fuzz"

cmake_build "$work/exiv2" -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_ENABLE_NLS=OFF \
  -DEXIV2_ENABLE_XMP=ON -DEXIV2_BUILD_UNIT_TESTS=OFF -DEXIV2_ENABLE_BMFF=ON -DEXIV2_ENABLE_VIDEO=ON \
  -DEXIV2_ENABLE_WEBREADY=OFF -DEXIV2_ENABLE_PNG=ON -DCMAKE_CXX_FLAGS="$flags -Wno-deprecated-declarations"

# stb_image: the implementation in the header of libstb-dev, which is all its library holds of it.
mkdir -p "$work/stb"
printf '#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n' >"$work/stb/stb_image.c"
"$cc" $flags -c "$work/stb/stb_image.c" -o "$work/stb/stb_image.o"
ar rcs "$prefix/lib/libstb.a" "$work/stb/stb_image.o"
pc_file stb "${version[libstb]}" "-lstb" ""
echo "libstb ${version[libstb]} (stb_image.h of libstb-dev)" >>"$prefix/VERSIONS"

rm -rf "$work"
touch "$prefix/.complete"
exec >&4 2>&3
echo "$prefix"
