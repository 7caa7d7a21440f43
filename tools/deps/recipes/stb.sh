# The image loader only, compiled as Debian's libstb compiles each header.
build_stb() {
  local src=$1
  mkdir -p "$PREFIX/include/stb"
  cp "$src"/*.h "$PREFIX/include/stb/"
  cp "$src/stb_image.h" "$src/stb_image.c"
  EXTRA_CFLAGS="-DSTB_DEFINE -DSTB_PERFECT_HASH -DSTB_IMAGE_IMPLEMENTATION -fwrapv" \
    static_library stb "$src" stb_image.c
  pc_file stb "${source_version[stb]}" -lstb "-I\${includedir}/stb"
}
