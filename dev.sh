#!/usr/bin/env bash
# Set up, build and run Tavimoro on Debian 12.
#   ./dev.sh app [PHOTO]     install what is missing, build (build/), start the app
#   ./dev.sh test            install what is missing, build (build/), run every test
#   ./dev.sh test --sanitize the same in an AddressSanitizer + UBSan build (build-sanitize/)
#   ./dev.sh bench           build optimised (build-release/) and run the benchmarks
#   ./dev.sh package         build optimised (build-release/) and make the Debian package there
#   ./dev.sh fuzz [TARGET] [SECONDS]   run one fuzzer, or each, for SECONDS (default 60)
#   ./dev.sh windows         cross-build the Windows programs and installer (build-windows/), test under Wine
# Each command installs the Debian packages it needs, no others (with sudo when not root). The programs
# land in the build folder's bin/. JOBS=N limits how many compilers and tests run at once (default:
# the cores this process may use).
# TAVIMORO_ASSETS may name a folder holding the face model and the fonts; otherwise they are fetched
# once into .assets/ and checked. TAVIMORO_FIXTURES may name the shared test fixtures folder.
# The maker's settings TAVIMORO_FEEDBACK_ADDRESS and TAVIMORO_ABOUT_NOTICE, taken from the environment
# or else from build/'s CMake cache, go into every build folder this configures, the package's too.
set -euo pipefail
cd "$(dirname "$0")"

command=${1:-}
shift || true

# What every build needs; each command adds its own list below.
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libimgui-dev libstb-dev libsdl2-dev libgl-dev libgtk-3-dev
  libjpeg62-turbo-dev libspng-dev libpng-dev zlib1g-dev libgif-dev libwebp-dev libtiff-dev libheif-dev
  libexiv2-dev libfreetype-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
)
APP_PACKAGES=(libgl1-mesa-dri libglx-mesa0 xdg-utils)
# The real-window tests, fixtures, PDF and package checks, the clean-root package test, the Windows
# sources' compile check and the layout check.
TEST_PACKAGES=(
  xvfb xauth libgl1-mesa-dri libglx-mesa0 xfonts-base x11-utils xdotool python3
  poppler-utils qpdf libjpeg-turbo-progs imagemagick bc libheif-examples libimage-exiftool-perl
  desktop-file-utils appstream dpkg-dev file lintian man-db libglib2.0-bin debootstrap bash-completion
  g++-mingw-w64-x86-64-posix clang-format-14
)
BENCH_PACKAGES=()
PACKAGE_PACKAGES=(dpkg-dev file)
FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev make)

MAKER_SETTINGS=(TAVIMORO_FEEDBACK_ADDRESS TAVIMORO_ABOUT_NOTICE)

jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a whole number of at least 1, not '$jobs'" >&2; exit 2; }

# The Windows build: the cross compiler, what builds the libraries from Debian's sources, Wine to run
# the tests, NSIS for the installer. The Linux -dev packages above say which source versions to build;
# libdav1d-dev, which libheif-dev brings anyway, says the AV1 decoder's. The HEIC and AVIF tests make
# their files with the host's heif-enc and exiftool, under Wine too.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm meson dpkg-dev libdav1d-dev wine wine64 nsis
  xvfb xauth xdotool x11-utils imagemagick python3 libheif-examples libimage-exiftool-perl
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

# The face model comes from its upstream repository, the fonts through npm. The model is fetched first:
# it is what fails where that repository cannot be reached, and then npm is not installed for nothing.
fetch_assets() {
  [ -n "${TAVIMORO_ASSETS:-}" ] && return 0
  install_packages curl ca-certificates
  tools/fetch-assets.sh model
  # An npm that came from elsewhere (nodesource, nvm) conflicts with Debian's; any npm does.
  command -v npm >/dev/null || install_packages npm
  tools/fetch-assets.sh fonts
}

setup() {  # extra packages...
  install_packages "${BUILD_PACKAGES[@]}" "$@"
  fetch_assets
}

# -D arguments for the maker's settings: from the environment, or else from build/'s cache.
maker_settings() {  # build-dir
  local name line
  for name in "${MAKER_SETTINGS[@]}"; do
    if [ -n "${!name+set}" ]; then
      printf '%s\0' "-D$name=${!name}"
    elif [ "$1" != build ] && line=$(grep -m1 "^$name:" build/CMakeCache.txt 2>/dev/null); then
      printf '%s\0' "-D$name=${line#*=}"
    fi
  done
}

configure_and_build() {  # build-dir cmake-args...
  local dir=$1 settings=()
  shift
  mapfile -d '' settings < <(maker_settings "$dir")
  # A folder made by hand keeps the generator it was made with.
  local generator=(-G Ninja)
  [ -f "$dir/CMakeCache.txt" ] && generator=()
  cmake -S . -B "$dir" "${generator[@]}" "${settings[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$command" in
  app)
    setup "${APP_PACKAGES[@]}"
    configure_and_build build
    exec build/bin/tavimoro "$@"
    ;;
  test)
    setup "${TEST_PACKAGES[@]}"
    dir=build
    args=()
    if [ "${1:-}" = "--sanitize" ]; then
      dir=build-sanitize
      args=(-DTAVIMORO_SANITIZE=ON)
    fi
    configure_and_build "$dir" "${args[@]}"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
    ;;
  bench)
    setup "${BENCH_PACKAGES[@]}"
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release
    for b in build-release/bin/bench_*; do "$b" "$@"; done
    ;;
  package)
    setup "${PACKAGE_PACKAGES[@]}"
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release
    (cd build-release && cpack -G DEB)
    ls build-release/*.deb
    ;;
  fuzz)
    setup "${FUZZ_PACKAGES[@]}"
    seconds=${2:-60}
    targets=("${1:-}")
    if [ -z "${1:-}" ] || [ "$1" = all ]; then
      targets=()
      for source in fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        targets+=("${name#fuzz_}")
      done
    fi
    for target in "${targets[@]}"; do fuzz/run.sh "$target" "$seconds"; done
    ;;
  windows)
    setup "${WINDOWS_PACKAGES[@]}"
    deps=$(tools/deps/build.sh mingw)
    configure_and_build build-windows -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTAVIMORO_DEPS_PREFIX="$deps"
    cmake --build build-windows --target installer
    ctest --test-dir build-windows --output-on-failure --no-tests=error -j "$jobs"
    ls build-windows/Tavimoro-*-setup.exe
    ;;
  *)
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
