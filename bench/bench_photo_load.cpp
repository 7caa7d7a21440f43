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

#include <jpeglib.h>

#include "plain_decode.h"
#include "tavimoro/photo_load.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A photo-like picture: smooth gradients under fine noise, so the encoder has detail to keep, at
// the encoder's default 4:2:0 sampling as cameras write it.
Bytes make_jpeg(std::uint32_t width, std::uint32_t height, int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  std::uint32_t noise = 12345;
  while (c.next_scanline < height) {
    const std::uint32_t y = c.next_scanline;
    for (std::uint32_t x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = static_cast<int>(noise >> 28) - 8;
      row[x * 3] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 200 / width) + 30 + n, 0, 255));
      row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 180 / height) + 40 + n, 0, 255));
      row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) * 100 / (width + height)) + 90 + n, 0, 255));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&c);
  return bytes;
}

// The same file with an EXIF block (APP1) holding only Orientation.
Bytes with_orientation(const Bytes& jpeg, std::uint16_t orientation) {
  const std::uint8_t app1[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,                       // segment, 34 bytes
                               'I', 'I', 42, 0, 8, 0, 0, 0,                                       // TIFF header
                               1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,                                // one entry: SHORT x 1
                               static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};  // value, no next IFD
  Bytes out(jpeg.size() + sizeof app1);
  std::copy_n(jpeg.begin(), 2, out.begin());
  std::copy(std::begin(app1), std::end(app1), out.begin() + 2);
  std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 2 + sizeof app1);
  return out;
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
  static const Bytes bytes = with_orientation(photo_12mp(), 6);
  for (auto _ : state) {
    auto photo = tavimoro::load_photo(bytes);
    if (!photo) state.SkipWithError(photo.error().text().c_str());
    benchmark::DoNotOptimize(photo);
  }
}

// kB values of /proc/self/status.
long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
  return -1;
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
  static const Bytes turned = with_orientation(make_jpeg(5000, 10000, 90), 6);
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
