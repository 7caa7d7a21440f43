#!/usr/bin/env bash
# Builds one libFuzzer target in build-fuzz and runs it on a scratch copy of its seeds.
#   fuzz/run.sh TARGET SECONDS [LIBFUZZER OPTION...]     e.g. fuzz/run.sh load_photo 300 -jobs=4 -workers=4
# The decoders' libraries are the instrumented ones of tools/deps/build.sh's fuzz flavour (built once,
# then cached), so coverage and the sanitizers reach inside them.
# Exits non-zero when the fuzzer finds a crash, a leak, a timeout or runs out of memory; the input
# that did it is left in build-fuzz/artifacts-TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: fuzz/run.sh TARGET SECONDS"
target=${1:?$usage}
seconds=${2:?$usage}
shift 2
if [ ! -d "fuzz/seeds/$target" ]; then
  echo "no seeds in fuzz/seeds/$target" >&2
  exit 2
fi

# libstdc++ 12 offers std::expected only to a clang with full C++20 concepts (19 and later), so a
# versioned clang is preferred over the default one. CXX and CC override the choice.
cxx=${CXX:-$(command -v clang++-19 || command -v clang++)}
cc=${CC:-$(command -v clang-19 || command -v clang)}

desktop=OFF
max_len=4096
case $target in
  settings) desktop=ON ;;       # the parser lives in the desktop library
  load_photo) max_len=32768 ;;  # room for a small image with its headers and metadata
esac

deps=$(CC="$cc" CXX="$cxx" tools/deps/build.sh fuzz)

# The usual fuzzing-build macro lets code keep its inputs small where full-size work would only
# slow the fuzzer down (the photo decoders take images of a few megabytes at most).
PKG_CONFIG_PATH="$deps/lib/pkgconfig" cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVIMORO_FUZZ=ON -DTAVIMORO_DESKTOP=$desktop -DTAVIMORO_BENCH=OFF -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_FLAGS=-DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION \
  -DCMAKE_PREFIX_PATH="$deps" -DTAVIMORO_FUZZ_DEPS="$deps" >/dev/null
cmake --build build-fuzz -j "${JOBS:-4}" --target "fuzz_$target"
# A decoder taken from the system instead would not be instrumented.
if readelf -d "build-fuzz/bin/fuzz_$target" | grep -E 'NEEDED.*lib(jpeg|spng|gif|webp|webpdemux|tiff|exiv2|expat|z|stb|heif|de265)\.so'; then
  echo "fuzz_$target links the libraries above from the system, not from $deps" >&2
  exit 2
fi

corpus=fuzz/corpus-$target
artifacts=build-fuzz/artifacts-$target/
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
cp -r "fuzz/seeds/$target/." "$corpus/"
# Generous memory limits: sanitizers hold freed memory back for a while.
# The fuzzer's progress goes to a log; only its verdict is shown, or the end of the log on a failure.
log=build-fuzz/fuzz_$target.log
status=0
"build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
  -malloc_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1 "$@" "$corpus" >"$log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzz_$target failed (status $status); the input is in $artifacts" >&2
  exit $status
fi
grep -E '^Done|stat::number_of_executed_units' "$log" || true
echo "fuzz_$target: no failure in $seconds s"
