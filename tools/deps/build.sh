#!/usr/bin/env bash
# Builds the libraries the program links, from Debian's source packages of the versions this system
# has installed, as static libraries into a cache folder outside the clone, and prints that folder.
#
#   tools/deps/build.sh FLAVOUR        FLAVOUR is a file of tools/deps/flavours/ (mingw: the Windows
#                                      cross build)
#
# The folder is ${XDG_CACHE_HOME:-$HOME/.cache}/tavimoro/deps/FLAVOUR-KEY (TAVIMORO_DEPS_CACHE moves
# the tavimoro/deps part). KEY covers the source package versions, the flavour and this script, so a
# system update builds a new folder and a later run with the same key reuses it. Inside, each library
# carries a stamp of its recipe and of those before it: a changed recipe rebuilds from that library
# on, and an interrupted build goes on where it stopped.
#
# sources.sh names, as SOURCE_OF_<recipe>, the installed binary package whose source package and
# version a recipe builds. A flavour file sets:
#   LIBRARIES           recipes of tools/deps/recipes/, in build order
#   CMAKE_FLAVOUR_ARGS  arguments for every CMake build (the toolchain file, say)
#   MESON_FLAVOUR_ARGS  arguments for every Meson build (the cross file, say)
#   CC, CXX, AR         the compilers and archiver, for the recipes that build without CMake
#   CFLAGS, CXXFLAGS    flags of every build
# Recipes define build_RECIPE SOURCE_DIR and use the helpers below; $PREFIX (also exported as
# TAVIMORO_DEPS_PREFIX, for a toolchain file) is the install folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
flavour=${1:?usage: tools/deps/build.sh FLAVOUR}
flavour_file=$here/flavours/$flavour.sh
[[ -f $flavour_file ]] || { echo "unknown flavour '$flavour': no $flavour_file" >&2; exit 2; }

JOBS=${TAVIMORO_DEPS_JOBS:-4}
cache=${TAVIMORO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavimoro/deps}
# shellcheck source=sources.sh
source "$here/sources.sh"
# shellcheck source=/dev/null
source "$flavour_file"
for recipe in "${LIBRARIES[@]}"; do
  # shellcheck source=/dev/null
  source "$here/recipes/$recipe.sh"
done

# ---- which sources: the installed package's source name and version ----
declare -A source_name source_version
for recipe in "${LIBRARIES[@]}"; do
  var=SOURCE_OF_${recipe//-/_}
  package=${!var:-}
  [[ -n $package ]] || continue
  line=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$package" 2>/dev/null) || {
    echo "$recipe: package $package is not installed; it decides which source version to build" >&2
    exit 1
  }
  source_name[$recipe]=${line% *}
  source_version[$recipe]=${line#* }
done

key_text=$(
  echo "flavour $flavour"
  for recipe in "${LIBRARIES[@]}"; do echo "$recipe ${source_name[$recipe]:-} ${source_version[$recipe]:-}"; done
  cat "$here/build.sh" "$flavour_file"
  for file in ${FLAVOUR_KEY_FILES[@]+"${FLAVOUR_KEY_FILES[@]}"}; do cat "$file"; done
)
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
PREFIX=$cache/$flavour-$key
# The stamp of each library: its recipe and every one before it.
declare -A stamp_of
chain=""
for recipe in "${LIBRARIES[@]}"; do
  chain=$(cat - "$here/recipes/$recipe.sh" <<<"$chain" | sha256sum | cut -c1-16)
  stamp_of[$recipe]=$chain
done
if [[ $(cat "$PREFIX/.complete" 2>/dev/null) == "$chain" ]]; then
  echo "$PREFIX"
  exit 0
fi
# One build at a time in a cache: two at once (two checkouts, two CI jobs) would unpack into and clear
# the same work and source folders. The later one waits, then finds its folder done or builds it.
mkdir -p "$cache"
exec 8>"$cache/.build.lock"
if ! flock -n 8; then
  echo "deps[$flavour]: waiting for another build in $cache" >&2
  flock 8
fi
if [[ $(cat "$PREFIX/.complete" 2>/dev/null) == "$chain" ]]; then
  echo "$PREFIX"
  exit 0
fi

# A toolchain file finds the libraries built so far through this.
export TAVIMORO_DEPS_PREFIX=$PREFIX
log() { echo "deps[$flavour]: $*" >&2; }
log "building into $PREFIX"
work=$cache/work/$flavour-$key
sources=$cache/sources
rm -rf "$work"
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$work" "$sources"

# ---- fetching and unpacking ----

# Debian publishes sources in deb-src entries; add them beside the system's deb entries once.
ensure_deb_src() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then return 0; fi
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  local list=/etc/apt/sources.list.d/debian.sources
  [[ -f $list ]] || { echo "no $list to take the deb-src entries from; add deb-src lines by hand" >&2; exit 1; }
  log "adding deb-src entries to /etc/apt/sources.list.d/tavimoro-src.sources"
  sed -n '/^Types: deb$/,/^$/p' "$list" | sed 's/^Types: deb$/Types: deb-src/' |
    $sudo tee /etc/apt/sources.list.d/tavimoro-src.sources >/dev/null
  $sudo apt-get update -qq
}

# Unpacks the source package at the installed version into $work/NAME and prints that folder. A
# mirror that no longer carries that exact revision (security updates move on) gets the newest
# revision it has of the same upstream version, noted in the prefix's VERSIONS file.
fetch_source() {
  local recipe=$1 name=${source_name[$1]} version=${source_version[$1]}
  local upstream=${version%-*} chosen="" candidates
  candidates=$(
    echo "$version"
    apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV | while read -r v; do
      [[ ${v%-*} == "$upstream" && $v != "$version" ]] && echo "$v"
    done
  )
  for v in $candidates; do
    local dsc=${name}_${v#*:}.dsc
    if [[ -f $sources/$dsc ]] ||
      (cd "$sources" && apt-get source --download-only -qq "$name=$v" >/dev/null 2>&1); then
      chosen=$v
      break
    fi
  done
  [[ -n $chosen ]] || { echo "$recipe: no source package $name $upstream could be fetched" >&2; exit 1; }
  [[ $chosen == "$version" ]] || log "$name: $version is not on the mirror, building $chosen"
  echo "$recipe $name $chosen (installed $version)" >"$PREFIX/.version-$recipe"
  rm -rf "$work/$recipe"
  dpkg-source --no-check -x "$sources/${name}_${chosen#*:}.dsc" "$work/$recipe" >/dev/null
  echo "$work/$recipe"
}

# ---- helpers for the recipes ----

# cmake_build SOURCE_DIR [cmake args...]: configure, build and install one CMake project.
cmake_build() {
  local src=$1
  shift
  local build=$src/build-tavimoro
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_C_FLAGS="${CFLAGS:-}" -DCMAKE_CXX_FLAGS="${CXXFLAGS:-}" \
    "${CMAKE_FLAVOUR_ARGS[@]}" "$@" >"$build.log" 2>&1 || { tail -40 "$build.log" >&2; return 1; }
  cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; return 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; return 1; }
}

# meson_build SOURCE_DIR [meson args...]: configure, build and install one Meson project.
meson_build() {
  local src=$1
  shift
  local build=$src/build-tavimoro flags=()
  [[ -n ${CFLAGS:-} ]] && flags+=(-Dc_args="$CFLAGS")
  [[ -n ${CXXFLAGS:-} ]] && flags+=(-Dcpp_args="$CXXFLAGS")
  meson setup "$build" "$src" --prefix="$PREFIX" --libdir=lib --buildtype=release --default-library=static \
    -Db_staticpic=true --wrap-mode=nodownload ${MESON_FLAVOUR_ARGS[@]+"${MESON_FLAVOUR_ARGS[@]}"} \
    ${flags[@]+"${flags[@]}"} "$@" >"$build.log" 2>&1 || { tail -40 "$build.log" >&2; return 1; }
  meson compile -C "$build" -j "$JOBS" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; return 1; }
  meson install -C "$build" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; return 1; }
}

# static_library NAME SOURCE_DIR file.c...: compiles C files into $PREFIX/lib/libNAME.a (extra
# compiler flags in EXTRA_CFLAGS).
static_library() {
  local name=$1 src=$2
  shift 2
  local objects=() file
  mkdir -p "$src/objects-tavimoro"
  for file in "$@"; do
    local object=$src/objects-tavimoro/$(basename "${file%.*}").o
    # shellcheck disable=SC2086
    $CC ${CFLAGS:-} ${EXTRA_CFLAGS:-} -O2 -c "$src/$file" -o "$object"
    objects+=("$object")
  done
  rm -f "$PREFIX/lib/lib$name.a"
  $AR rcs "$PREFIX/lib/lib$name.a" "${objects[@]}"
}

# pc_file NAME VERSION LIBS [CFLAGS] [REQUIRES]: a pkg-config file for a library built without one.
pc_file() {
  cat >"$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 (built by tools/deps)
Version: $2
Requires: ${5:-}
Libs: -L\${libdir} $3
Cflags: -I\${includedir} ${4:-}
PC
}

ensure_deb_src
for recipe in "${LIBRARIES[@]}"; do
  stamp=$PREFIX/.built-$recipe-${stamp_of[$recipe]}
  [[ -f $stamp ]] && continue
  rm -f "$PREFIX"/.built-"$recipe"-*
  started=$SECONDS
  src=""
  [[ -n ${source_name[$recipe]:-} ]] && src=$(fetch_source "$recipe")
  "build_${recipe//-/_}" "$src"
  rm -rf "$src"
  touch "$stamp"
  log "$recipe done in $((SECONDS - started)) s"
done
cat "$PREFIX"/.version-* >"$PREFIX/VERSIONS" 2>/dev/null || true
[[ $(type -t finish_flavour) == function ]] && finish_flavour
rm -rf "$work"
echo "$chain" >"$PREFIX/.complete"
echo "$PREFIX"
