# Windows x86-64, cross-built with Debian's MinGW-w64 (posix threads). zlib is Debian's own MinGW
# build (libz-mingw-w64-dev) in the compiler's sysroot.
LIBRARIES=(nlohmann-json sdl2 libjpeg-turbo libspng giflib libwebp tiff expat exiv2 freetype imgui stb googletest
  libde265 dav1d libheif)

TOOLCHAIN_FILE=$repo/cmake/mingw-w64.cmake
FLAVOUR_KEY_FILES=("$TOOLCHAIN_FILE" "$repo/cmake/pkg-config-static" "$repo/cmake/mingw-w64.meson")
CMAKE_FLAVOUR_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE")
MESON_FLAVOUR_ARGS=(--cross-file "$repo/cmake/mingw-w64.meson")
CC=x86_64-w64-mingw32-gcc-posix
CXX=x86_64-w64-mingw32-g++-posix
AR=x86_64-w64-mingw32-ar
CFLAGS=""
CXXFLAGS=""
