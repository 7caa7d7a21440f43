#!/usr/bin/env bash
# Debian's MinGW-w64 cross compiler checks every source that has a Windows side: the Windows platform
# files (platform_windows.cpp, files_windows.cpp) and each file with a _WIN32 branch, against the
# Windows headers and Debian's SDL, Dear ImGui and JSON headers (an SDL configuration of Windows in
# front). Then the platform layer, the data folder and the durable write are linked against Windows'
# import libraries, SDL stood in for (link_check.cpp), so that every system function they call exists.
# Nothing is run.
# Usage: check.sh SOURCE_DIR GENERATED_DIR    (77 = skipped)
set -euo pipefail
source_dir=$1
generated=$2
here=$(cd "$(dirname "$0")" && pwd)
compiler=""
for candidate in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++; do
  if command -v "$candidate" >/dev/null; then
    compiler=$candidate
    break
  fi
done
[[ -n $compiler ]] || {
  echo "skipped: no MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix; ./dev.sh installs it)"
  exit 77
}
cd "$source_dir"
files=(desktop/src/platform/platform_windows.cpp desktop/src/platform/platform_sdl.cpp desktop/src/platform/files_windows.cpp)
while IFS= read -r file; do
  [[ " ${files[*]} " == *" $file "* ]] || files+=("$file")
done < <(grep -rl --include='*.cpp' '_WIN32' core/src i18n/src desktop/src cli/src | sort)

# Library headers by name only: /usr/include itself would put glibc's headers before Windows' own.
include=$(mktemp -d)
objects=$(mktemp -d)
trap 'rm -rf "$include" "$objects"' EXIT
for library in nlohmann imgui; do
  [[ -d /usr/include/$library ]] && ln -s "/usr/include/$library" "$include/$library"
done
flags=(-std=c++23 -Wall -Wextra -Wpedantic -Werror
  -Icore/include -Ii18n/include -Idesktop/src -Icli/src -I"$generated"
  -isystem "$here" -isystem /usr/include/SDL2 -isystem "$include" -isystem "$include/imgui")
failed=0
for file in "${files[@]}"; do
  if "$compiler" -fsyntax-only "${flags[@]}" "$file"; then
    echo "ok: $file"
  else
    echo "FAIL: $file"
    failed=1
  fi
done
[[ $failed == 0 ]] || exit 1

linked=(desktop/src/platform/platform_windows.cpp desktop/src/platform/platform_sdl.cpp desktop/src/platform/files_windows.cpp i18n/src/lang.cpp desktop/src/base/data_dir.cpp
  core/src/utf8.cpp core/src/durable_write.cpp "$here/link_check.cpp")
"$compiler" "${flags[@]}" -static "${linked[@]}" -o "$objects/link_check.exe" \
  -lole32 -lshell32 -luuid -ladvapi32 -luser32 -lgdi32 || { echo "FAIL: link"; exit 1; }
echo "ok: linked against the Windows import libraries"
