#!/usr/bin/env bash
# Throughput of tavimoro-cli on a batch: 100 copies of a 12-megapixel JPEG, each made into the online
# JPEG and the PDF sheet with --out-dir, at --jobs 1 and at one job per core. Prints photos per second.
#   bench/bench_cli.sh [BUILD_DIR]     (default build-release-cli, configured as a Release build)
# With TAVIMORO_FIXTURES set, the photo carries the portrait fixture's face, so face finding does its
# real work; otherwise it is a drawn head.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-release-cli}
copies=${BENCH_COPIES:-100}
cores=$(nproc)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tavimoro-cli >/dev/null
cli=$build/bin/tavimoro-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The 3000 x 4000 test photo, written with libjpeg at quality 90 like a camera's.
cat >"$work/make_photo.cpp" <<'CPP'
#include <cstdio>  // before jpeglib.h, which uses FILE without including it
#include <cstdlib>
#include <jpeglib.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const int W = 3000, H = 4000;
  std::vector<unsigned char> rgb(std::size_t(W) * H * 3);
  std::mt19937 random(1);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(236 + random() % 9);
  if (argc > 2) {  // a grey PGM face, enlarged 3.5 times into the middle
    std::ifstream in(argv[2], std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> grey(std::size_t(w) * h);
    in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
    const int sw = w * 7 / 2, sh = h * 7 / 2, x0 = (W - sw) / 2, y0 = (H - sh) / 2;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const unsigned char v = grey[std::size_t(y * 2 / 7) * w + std::size_t(x * 2 / 7)];
        unsigned char* p = &rgb[(std::size_t(y0 + y) * W + std::size_t(x0 + x)) * 3];
        p[0] = v, p[1] = static_cast<unsigned char>(v * 0.9), p[2] = static_cast<unsigned char>(v * 0.8);
      }
  } else {  // a drawn head and shoulders
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double dx = (x - W / 2.0) / 600, dy = (y - H * 0.4) / 800;
        unsigned char* p = &rgb[(std::size_t(y) * W + std::size_t(x)) * 3];
        if (dx * dx + dy * dy < 1) p[0] = 205, p[1] = 160, p[2] = 130;
        else if (y > H * 0.62 && std::abs(x - W / 2) < 1100) p[0] = 40, p[1] = 60, p[2] = 110;
      }
  }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  jpeg_stdio_dest(&c, out);
  c.image_width = W, c.image_height = H, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[std::size_t(c.next_scanline) * W * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(out) == 0 ? 0 : 1;
}
CPP
g++ -O2 -std=c++17 "$work/make_photo.cpp" -o "$work/make_photo" -ljpeg
face=()
if [ -n "${TAVIMORO_FIXTURES:-}" ] && [ -f "$TAVIMORO_FIXTURES/faces/obama_portrait.pgm" ]; then
  face=("$TAVIMORO_FIXTURES/faces/obama_portrait.pgm")
fi
mkdir "$work/in"
"$work/make_photo" "$work/in/photo-000.jpg" "${face[@]}"
for i in $(seq 1 $((copies - 1))); do
  cp "$work/in/photo-000.jpg" "$work/in/photo-$(printf %03d "$i").jpg"
done
echo "photo: 3000 x 4000, $(stat -c %s "$work/in/photo-000.jpg") bytes, $copies copies, $cores cores"
"$cli" --json "$work/in/photo-000.jpg" | grep -o '"faces": [0-9]*' || true

run() {  # jobs
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s.%N)
  "$cli" --out-dir "$work/out" --make online,pdf --jobs "$1" "$work"/in/*.jpg >/dev/null
  end=$(date +%s.%N)
  awk -v n="$copies" -v s="$start" -v e="$end" -v j="$1" \
    'BEGIN { printf "--jobs %-3d %6.2f s  %6.2f photos/s\n", j, e - s, n / (e - s) }'
}
run 1
run "$cores"
