# The fuzzers' decoders: built with clang and instrumented as our own code is in a TAVIMORO_FUZZ build
# (libFuzzer's coverage, AddressSanitizer, UndefinedBehaviorSanitizer), so that coverage and the memory
# checks reach inside them. HEIC decodes through libheif and libde265; libheif's AV1 decoders (dav1d,
# aom) are left out, so AVIF files fail as unsupported there.
LIBRARIES=(zlib libjpeg-turbo libspng giflib libwebp tiff expat exiv2 libde265 libheif stb)

CC=${CC:-$(command -v clang-19 || command -v clang)}
CXX=${CXX:-$(command -v clang++-19 || command -v clang++)}
AR=ar
CFLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
CXXFLAGS=$CFLAGS
CMAKE_FLAVOUR_ARGS=(-DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX")
# Plain C in place of the hand-written assembly, which the instrumentation cannot see into.
LIBJPEG_TURBO_SIMD=0
# As Debian builds it: the EXIF of HEIC files is read through it.
EXIV2_BMFF=ON
# The libraries' own test programs, run while they are configured, must not fail over a leak.
export ASAN_OPTIONS=detect_leaks=0
