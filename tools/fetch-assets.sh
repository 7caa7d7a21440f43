#!/usr/bin/env bash
# Puts the three third-party assets into .assets/ (git-ignored) for the build to embed.
#   tools/fetch-assets.sh [model|fonts]    one part only; both by default
# The folder it fills is also what an offline machine's TAVIMORO_ASSETS can name: copy it there.
# With TAVIMORO_ASSETS set, the build reads that folder instead and this script does nothing.
# Otherwise the face model comes from its upstream repository and the fonts from their npm packages;
# both are checked against the size and SHA-256 that the build checks too.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${TAVIMORO_ASSETS:-}" ]; then
  exit 0
fi

part=${1:-all}
case "$part" in
  all | model | fonts) ;;
  *) echo "usage: tools/fetch-assets.sh [model|fonts]" >&2; exit 2 ;;
esac
dir=.assets
mkdir -p "$dir"

check() {  # file size sha256
  [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$3" ]
}

model=$dir/seeta_fd_frontal_v1.0.bin
model_size=1209904
model_sum=c4619d066ed35e84d9a8e842860b0dff567aba0cbb139881075538761db3ff5d
model_url=https://raw.githubusercontent.com/seetaface/SeetaFaceEngine/6068307b9ddc7ec1c6130dbe3f85a170be760225/FaceDetection/model/seeta_fd_frontal_v1.0.bin
if [ "$part" != fonts ] && ! check "$model" $model_size $model_sum; then
  echo "fetching the face model"
  if ! curl -fsSL --retry 3 -o "$model.part" "$model_url"; then
    rm -f "$model.part"
    echo "could not download the face model from $model_url;" \
      "set TAVIMORO_ASSETS to a folder that holds seeta_fd_frontal_v1.0.bin and the two fonts" >&2
    exit 1
  fi
  mv "$model.part" "$model"
  check "$model" $model_size $model_sum || { echo "face model download does not match its SHA-256" >&2; rm -f "$model"; exit 1; }
fi

# fetch_font FILE SIZE SHA256 PACKAGE@VERSION PATH-IN-PACKAGE
fetch_font() {
  local file=$dir/$1 size=$2 sum=$3 package=$4 inner=$5
  check "$file" "$size" "$sum" && return 0
  echo "fetching $1"
  local tmp
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && npm pack --silent "$package" >/dev/null && tar xzf ./*.tgz); then
    rm -rf "$tmp"
    echo "could not fetch the font package $package with npm;" \
      "set TAVIMORO_ASSETS to a folder that holds $1, the other font and the face model" >&2
    exit 1
  fi
  cp "$tmp/package/$inner" "$file"
  rm -rf "$tmp"
  check "$file" "$size" "$sum" || { echo "$1 download does not match its SHA-256" >&2; rm -f "$file"; exit 1; }
}

[ "$part" = model ] && exit 0
fetch_font Fredoka_600SemiBold.ttf 49900 021e30b2bb317fa3618bad84289179f93c9607220cbf9a77ff3f83d7688e43a8 \
  @expo-google-fonts/fredoka@0.4.1 600SemiBold/Fredoka_600SemiBold.ttf
fetch_font Inter_400Regular.ttf 342408 a414b48aa577ef2c62ebb135341ddeef33ee26a4f5dc9f787f93c1aab08ebb50 \
  @expo-google-fonts/inter@0.4.2 400Regular/Inter_400Regular.ttf
