# Only the font reader and rasteriser: the program's fonts are plain TrueType files. zlib is the
# system's: without it FreeType compiles in a copy of its own, whose names clash with the real one.
build_freetype() {
  cmake_build "$1" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON
}
