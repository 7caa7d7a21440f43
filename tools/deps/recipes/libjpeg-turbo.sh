# With its SIMD code, as Debian builds it (nasm assembles it), unless the flavour sets LIBJPEG_TURBO_SIMD=0.
# Its build takes a relative library folder as relative to its source, so the folders are given in full.
build_libjpeg_turbo() {
  cmake_build "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD="${LIBJPEG_TURBO_SIMD:-1}" \
    -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -DCMAKE_INSTALL_INCLUDEDIR="$PREFIX/include"
}
