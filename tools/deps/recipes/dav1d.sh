# The AV1 decoder behind AVIF, with its assembly (nasm assembles it), without its tools and tests.
build_dav1d() {
  meson_build "$1" -Denable_tools=false -Denable_tests=false -Denable_examples=false -Denable_docs=false
}
