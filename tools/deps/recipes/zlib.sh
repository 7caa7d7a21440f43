# The library's compression and inflation compiled directly (its configure script would only write a
# header and a Makefile for the same); the gz file functions are of no use to the program.
build_zlib() {
  EXTRA_CFLAGS="-Wno-deprecated-non-prototype" static_library z "$1" adler32.c compress.c crc32.c deflate.c \
    infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  cp "$1/zlib.h" "$1/zconf.h" "$PREFIX/include/"
  local version=${source_version[zlib]#*:}
  pc_file zlib "${version%%.dfsg*}" -lz
}
