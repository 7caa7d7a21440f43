#!/usr/bin/env bash
# Throughput of tavimoro-cli, each figure printed with its goal and whether it holds:
#   one photo      a 12-megapixel JPEG made into the online JPEG and the PDF sheet, on the cores
#                  against on one core of them (runs interleaved, medians): at least 2.5 times faster
#                  on 8 cores
#   batch          BENCH_COPIES (60) copies of it, online + PDF with --out-dir, one job per core:
#                  at least 60 photos/s on 8 cores, at most 110 ms of CPU time per photo
#   bench/bench_cli.sh [BUILD_DIR]     (default build-release-cli, configured as a Release build)
# BENCH_CORES names the cores to run on as taskset takes them (default: all this process may use);
# the one-core runs use the first of them. With TAVIMORO_FIXTURES set, the photo carries the
# portrait fixture's face, so face finding does its real work; otherwise it is a drawn head.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-release-cli}
copies=${BENCH_COPIES:-60}
rounds=${BENCH_ROUNDS:-7}
cores_list=${BENCH_CORES:-$(taskset -pc $$ | sed 's/.*: //')}
cores=$(taskset -c "$cores_list" nproc)
first_core=$(taskset -c "$cores_list" sh -c 'taskset -pc $$' | sed 's/.*: //; s/[,-].*//')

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
echo "photo: 3000 x 4000, $(stat -c %s "$work/in/photo-000.jpg") bytes, $copies copies, cores $cores_list ($cores)"
faces=$("$cli" --json "$work/in/photo-000.jpg" | grep -o '"faces": *[0-9]*' | grep -o '[0-9]*$' || true)
echo "faces found: ${faces:-none reported}"

# Wall-clock, user and system seconds of a command, as "REAL USER SYS".
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

verdict() {  # holds(0/1)
  [ "$1" = 1 ] && echo holds || echo MISSED
}

# One photo, alone: on one core, then on all of them, in turn.
one=() many=()
for round in $(seq "$rounds"); do
  for where in one many; do
    rm -rf "$work/single" && mkdir "$work/single"
    if [ "$where" = one ]; then
      one+=("$(timed taskset -c "$first_core" "$cli" --out-dir "$work/single" --make online,pdf "$work/in/photo-000.jpg" | cut -d' ' -f1)")
    else
      many+=("$(timed taskset -c "$cores_list" "$cli" --out-dir "$work/single" --make online,pdf "$work/in/photo-000.jpg" | cut -d' ' -f1)")
    fi
  done
done
one_s=$(printf '%s\n' "${one[@]}" | median)
many_s=$(printf '%s\n' "${many[@]}" | median)
speedup=$(awk -v a="$one_s" -v b="$many_s" 'BEGIN { printf "%.2f", a / b }')
if [ "$cores" -ge 8 ]; then
  goal="goal >= 2.5x on 8 cores: $(verdict "$(awk -v s="$speedup" 'BEGIN { print (s >= 2.5) }')")"
else
  goal="goal >= 2.5x is for 8 cores"
fi
printf 'one photo   1 core %6.3f s, %d cores %6.3f s: %sx faster  (%s)\n' "$one_s" "$cores" "$many_s" "$speedup" "$goal"

# The batch, one job per core: throughput and CPU time per photo, medians of three runs.
rates=() cpus=()
for round in 1 2 3; do
  rm -rf "$work/out" && mkdir "$work/out"
  read -r real user sys < <(timed taskset -c "$cores_list" "$cli" --out-dir "$work/out" --make online,pdf --jobs "$cores" "$work"/in/*.jpg)
  rates+=("$(awk -v n="$copies" -v r="$real" 'BEGIN { print n / r }')")
  cpus+=("$(awk -v n="$copies" -v u="$user" -v s="$sys" 'BEGIN { print (u + s) * 1000 / n }')")
done
rate=$(printf '%s\n' "${rates[@]}" | median)
cpu=$(printf '%s\n' "${cpus[@]}" | median)
if [ "$cores" -ge 8 ]; then
  goal="goal >= 60 on 8 cores: $(verdict "$(awk -v r="$rate" 'BEGIN { print (r >= 60) }')")"
else
  goal=$(awk -v r="$rate" -v c="$cores" 'BEGIN { printf "goal >= 60 is for 8 cores; %.1f per core against 7.5", r / c }')
fi
printf 'batch       %6.1f photos/s  (%s)\n' "$rate" "$goal"
printf 'batch       %6.1f ms CPU per photo  (goal <= 110: %s)\n' "$cpu" "$(verdict "$(awk -v c="$cpu" 'BEGIN { print (c <= 110) }')")"
