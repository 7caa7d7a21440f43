# Debian's security patches test `#if XML_DTD == 1`, while the CMake build defines XML_DTD without a
# value (Debian itself builds with the autotools, which give it one): give it the 1 as well.
build_expat() {
  local src=$1/expat
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/; s/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' \
    "$src/expat_config.h.cmake"
  cmake_build "$src" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF
}
