# giflib builds with a plain Makefile for Unix: its library's files are compiled directly.
build_giflib() {
  static_library gif "$1" dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c \
    openbsd-reallocarray.c quantize.c
  cp "$1/gif_lib.h" "$PREFIX/include/"
  pc_file libgif 5.2.1 -lgif
}
