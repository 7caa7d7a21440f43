#!/usr/bin/env bash
# Set up, build and run Tavimoro on Debian 12.
#   ./dev.sh app [PHOTO]     install what is missing, build, start the app
#   ./dev.sh test            install what is missing, build, run every test
#   ./dev.sh test --sanitize the same in an AddressSanitizer + UBSan build (build-sanitize/)
#   ./dev.sh bench           build optimised (build-release/) and run the benchmarks
#   ./dev.sh package         build optimised (build-release/) and make the Debian package there
#   ./dev.sh windows         cross-build the Windows programs and installer (build-windows/), test under Wine
# TAVIMORO_ASSETS may name a folder holding the face model and the font; otherwise they are fetched
# from upstream once and checked. TAVIMORO_FIXTURES may name the shared test fixtures folder.
set -euo pipefail
cd "$(dirname "$0")"

command=${1:-}
shift || true

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libimgui-dev libstb-dev libsdl2-dev libgl-dev libgtk-3-dev
  libjpeg62-turbo-dev libspng-dev libpng-dev zlib1g-dev libgif-dev libwebp-dev libtiff-dev libheif-dev
  libexiv2-dev libfreetype-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 xfonts-base x11-utils xdotool python3
  poppler-utils qpdf libjpeg-turbo-progs imagemagick bc libheif-examples libimage-exiftool-perl
  desktop-file-utils appstream dpkg-dev lintian man-db libglib2.0-bin g++-mingw-w64-x86-64-posix debootstrap
)

# The Windows build: the cross compiler, what builds the libraries from Debian's sources, Wine to run
# the tests, NSIS for the installer. The Linux -dev packages above say which source versions to build.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev wine wine64 nsis
  xvfb xauth xdotool x11-utils imagemagick
)

install_packages() {
  local wanted=("$@") missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

setup() {
  install_packages "${PACKAGES[@]}"
  if [ -z "${TAVIMORO_ASSETS:-}" ]; then
    install_packages curl ca-certificates
    # An npm that came from elsewhere (nodesource, nvm) conflicts with Debian's; any npm does.
    command -v npm >/dev/null || install_packages npm
    tools/fetch-assets.sh
  fi
}

configure_and_build() {  # build-dir cmake-args...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

case "$command" in
  app)
    setup
    configure_and_build build
    exec build/bin/tavimoro "$@"
    ;;
  test)
    setup
    dir=build
    args=()
    if [ "${1:-}" = "--sanitize" ]; then
      dir=build-sanitize
      args=(-DTAVIMORO_SANITIZE=ON)
    fi
    configure_and_build "$dir" "${args[@]}"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)"
    ;;
  bench)
    setup
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release
    for b in build-release/bin/bench_*; do "$b" "$@"; done
    ;;
  package)
    setup
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release
    (cd build-release && cpack -G DEB)
    ls build-release/*.deb
    ;;
  windows)
    setup
    install_packages "${WINDOWS_PACKAGES[@]}"
    deps=$(tools/deps/build.sh mingw)
    configure_and_build build-windows -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTAVIMORO_DEPS_PREFIX="$deps"
    ctest --test-dir build-windows --output-on-failure --no-tests=error -j "$(nproc)"
    cmake --build build-windows --target installer
    ls build-windows/Tavimoro-*-setup.exe
    ;;
  *)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
