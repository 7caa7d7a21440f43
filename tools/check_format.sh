#!/usr/bin/env bash
# Every C and C++ file of the project follows .clang-format, as clang-format 14 (Debian 12's) lays it
# out; other versions lay some lines out differently, so they skip. `tools/check_format.sh --fix`
# formats the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n $formatter ]] || { echo "skipped: clang-format is not installed"; exit 77; }
"$formatter" --version | grep -q ' version 14\.' || { echo "skipped: $("$formatter" --version) is not version 14"; exit 77; }

# The project's own files; the SDL configuration stand-in is SDL's, not ours.
mapfile -t files < <(find core i18n desktop cli bench fuzz tools \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
  -not -path 'desktop/packaging/windows/SDL2/*' | sort)
if [[ ${1:-} == --fix ]]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
# One line for each file that the formatter would change.
unformatted=$("$formatter" --dry-run "${files[@]}" 2>&1 | sed -n -E 's/^([^ :]+):[0-9]+:[0-9]+: (warning|error): code should be clang-formatted.*/\1/p' | sort -u)
if [[ -z $unformatted ]]; then
  echo "ok: ${#files[@]} files follow .clang-format"
  exit 0
fi
echo "$unformatted" >&2
echo "These files do not follow .clang-format; tools/check_format.sh --fix formats them." >&2
exit 1
