// Loading a 12-megapixel camera JPEG, against a plain libjpeg decode of the same bytes to RGB, and
// the peak memory of loading a 50-megapixel one (which is capped to 40 megapixels on the way).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "camera_jpeg.h"
#include "proc_status.h"
#include "tavimoro/photo_load.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A photo-like picture: smooth gradients under fine noise, so the encoder has detail to keep, at
// the encoder's default 4:2:0 sampling as cameras write it.
Bytes make_jpeg(std::uint32_t width, std::uint32_t height, int quality) {
  tavimoro::RgbImage image(width, height);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = image.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = static_cast<int>(noise >> 28) - 8;
      row[x * 3] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 200 / width) + 30 + n, 0, 255));
      row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 180 / height) + 40 + n, 0, 255));
      row[x * 3 + 2] =
          static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) * 100 / (width + height)) + 90 + n, 0, 255));
    }
  }
  return tavimoro::bench::encode_camera_jpeg(image, quality);
}

const Bytes& photo_12mp() {
  static const Bytes bytes = make_jpeg(4000, 3000, 90);
  return bytes;
}

void BM_PlainLibjpegDecode12MP(benchmark::State& state) {
  const Bytes& bytes = photo_12mp();
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels;
    if (!tavimoro::bench::plain_decode(bytes, pixels)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_LoadPhoto12MP(benchmark::State& state) {
  const Bytes& bytes = photo_12mp();
  for (auto _ : state) {
    auto photo = tavimoro::load_photo(bytes);
    if (!photo) state.SkipWithError(photo.error().text().c_str());
    benchmark::DoNotOptimize(photo);
  }
}

// A phone photo stored on its side: the same load plus the quarter turn.
void BM_LoadPhoto12MPOrientation6(benchmark::State& state) {
  static const Bytes bytes = tavimoro::bench::with_orientation(photo_12mp(), 6);
  for (auto _ : state) {
    auto photo = tavimoro::load_photo(bytes);
    if (!photo) state.SkipWithError(photo.error().text().c_str());
    benchmark::DoNotOptimize(photo);
  }
}

// Resets the peak resident size (VmHWM) to the current one.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear);
}

// Peak memory above what was resident before the load, against the budget of the decoded image
// (10000 x 5000 RGB) plus the capped result (8944 x 4472 RGB) alive at once.
void BM_LoadPhoto50MPPeakMemory(benchmark::State& state) {
  static const Bytes upright = make_jpeg(10000, 5000, 90);
  static const Bytes turned = tavimoro::bench::with_orientation(make_jpeg(5000, 10000, 90), 6);
  const Bytes& bytes = state.range(0) == 6 ? turned : upright;
  double peak_mib = 0;
  for (auto _ : state) {
    if (!reset_peak()) state.SkipWithError("cannot reset VmHWM");
    const long before = status_kb("VmRSS:");
    auto photo = tavimoro::load_photo(bytes);
    const long peak = status_kb("VmHWM:");
    if (!photo) state.SkipWithError(photo.error().text().c_str());
    benchmark::DoNotOptimize(photo);
    peak_mib = static_cast<double>(peak - before) / 1024.0;
  }
  state.counters["peak_MiB"] = peak_mib;
  state.counters["budget_MiB"] = (10000.0 * 5000 * 3 + 8944.0 * 4472 * 3) / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK(BM_PlainLibjpegDecode12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPhoto12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPhoto12MPOrientation6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPhoto50MPPeakMemory)->Arg(1)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
