#!/usr/bin/env bash
# The desktop's folders are layers: each may include its own headers and those of the layers below it,
# never one above (a screen that reached into app/ would drag the frame logic into every screen test).
# Fails naming every include that breaks the order.
set -euo pipefail
src=$(cd "$(dirname "$0")/../src" && pwd)

# What each folder may include besides itself; the core (tavimoro/) and the translations (i18n/) stand
# below everything.
declare -A allowed=(
  [platform]=""
  [base]="platform"
  [storage]="base platform"
  [model]="storage platform"
  [screens]="model storage"
  [app]="screens model storage base platform"
  [window]="app screens model storage base platform"
)

failed=0
for folder in "${!allowed[@]}"; do
  [[ -d $src/$folder ]] || { echo "no folder desktop/src/$folder"; failed=1; continue; }
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    case " $folder ${allowed[$folder]} tavimoro i18n " in
      *" $target "*) ;;
      *) echo "desktop/src/$folder/${file##*/} includes $target/: $folder stands below $target"; failed=1 ;;
    esac
  done < <(grep -H -E '^#include "[^/"]+/' "$src/$folder"/*.h "$src/$folder"/*.cpp 2>/dev/null || true)
done
# A folder nobody placed in the order would escape the check.
for dir in "$src"/*/; do
  name=$(basename "$dir")
  [[ -n ${allowed[$name]+set} ]] || { echo "desktop/src/$name/ has no place in the layers above"; failed=1; }
done
[[ $failed == 0 ]] && echo "ok: every include stands below its folder"
exit "$failed"
