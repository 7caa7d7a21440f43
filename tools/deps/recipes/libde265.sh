# The HEVC decoder behind HEIC, without its tools.
build_libde265() {
  cmake_build "$1" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
}
