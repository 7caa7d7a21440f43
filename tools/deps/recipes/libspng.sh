# One C file. Debian builds it without the architecture-specific filters (enable_opt=false), so the
# same here; its CMake build cannot make the static library alone.
build_libspng() {
  EXTRA_CFLAGS="-DSPNG_STATIC -DSPNG_DISABLE_OPT=1" static_library spng "$1" spng/spng.c
  cp "$1/spng/spng.h" "$PREFIX/include/"
  pc_file spng 0.7.3 "-lspng -lz" "-DSPNG_STATIC"
}
