// The output exports: the Letter sheet (render, JPEG, PDF), the online JPEG's shrinking loop and the
// cost of opening the sheet font per call. Peak heap use is counted by the replaced operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>

#include "camera_photo.h"
#include "tavimoro/jpeg.h"
#include "tavimoro/online.h"
#include "tavimoro/pdf.h"
#include "tavimoro/sheet.h"
#include "tavimoro/text.h"

namespace {

// Times the sheet and online exports and the text drawing, and measures how much heap an export
// needs. The replaced operator new and delete keep the live byte count and its highest value,
// which export_letter reads around each export. Memory that a C library takes straight from malloc
// is not counted. The counters are atomic because allocations can come from several threads.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

// Counts the usable size of the block, which can exceed the size asked for. operator delete
// subtracts the same measure, so live_bytes returns to its old value once a block is freed.
void note_allocation(void* p) {
  if (!p) return;
  const auto now = live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = peak_bytes.load();
  // A failed exchange loads the current peak into the local copy, so the loop ends once this value
  // is stored or a higher one is there. With now = 500 and 400 read, if another thread stores 600
  // first, the exchange fails, reads 600 and stops.
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

// Starts from what is live now, not from zero, so blocks held before the export cancel out: 36 MB
// live before and a peak of 80 MB give 44 MB.
void reset_peak() { peak_bytes = live_bytes.load(); }

}  // namespace

// malloc may return null for size 0, which would be mistaken for a failure here, so at least one
// byte is requested.
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  note_allocation(p);
  return p;
}
// The pair allocates with malloc and frees with free, which the compiler cannot see across the two.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (!p) return;
  // The size must be read before free, since the pointer is no longer valid afterwards.
  live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
#pragma GCC diagnostic pop
// The given size is ignored: the count goes by usable size, so both forms of delete must subtract
// it the same way.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace tavimoro;

using bench::CAMERA_MARKS;
using bench::camera_photo;
using bench::CAPTION;
using bench::make_photo;

// Rendered on the first call and kept, so the JPEG and PDF benchmarks fetch it before their loops
// and time only their own step.
const RgbImage& letter_sheet() {
  static const RgbImage sheet = [] {
    const PhotoSpec& spec = default_spec();
    const FinishedPhoto photo = render_finished(camera_photo(), spec, CAMERA_MARKS, SHEET_DPI).value();
    return render_sheet(layout_sheet(spec, PaperSize::Letter, 99), photo.image, SHEET_DPI, CAPTION);
  }();
  return sheet;
}

void BM_RenderSheetLetter(benchmark::State& state) {
  const PhotoSpec& spec = default_spec();
  const FinishedPhoto photo = render_finished(camera_photo(), spec, CAMERA_MARKS, SHEET_DPI).value();
  const SheetLayout layout = layout_sheet(spec, PaperSize::Letter, 99);
  for (auto _ : state) {
    RgbImage sheet = render_sheet(layout, photo.image, SHEET_DPI, CAPTION);
    benchmark::DoNotOptimize(sheet.pixels.data());
  }
}

void BM_EncodeJpegLetterSheet(benchmark::State& state) {
  const RgbImage& sheet = letter_sheet();
  std::size_t size = 0;
  for (auto _ : state) {
    auto jpeg = encode_jpeg(sheet, JPEG_QUALITY);
    size = jpeg.size();
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(size);
}

void BM_WriteSheetPdfLetter(benchmark::State& state) {
  const RgbImage& sheet = letter_sheet();
  const auto jpeg = encode_jpeg(sheet, JPEG_QUALITY);
  for (auto _ : state) {
    // The page is Letter on its side in millimetres: 11 x 25.4 = 279.4 and 8.5 x 25.4 = 215.9.
    auto pdf = write_sheet_pdf(jpeg, sheet.width, sheet.height, 279.4f, 215.9f, "Tavimoro U.S. passport photos");
    benchmark::DoNotOptimize(pdf.data());
  }
}

// The steps export_sheet runs, taken one by one in this program, to compare with the export itself.
void BM_RenderAndEncodeLetter(benchmark::State& state) {
  const PhotoSpec& spec = default_spec();
  for (auto _ : state) {
    RgbImage sheet;
    {
      // The finished photo lives only in this block, so it is freed before the encoding starts.
      const FinishedPhoto photo = render_finished(camera_photo(), spec, CAMERA_MARKS, SHEET_DPI).value();
      sheet = render_sheet(layout_sheet(spec, PaperSize::Letter, 99), photo.image, SHEET_DPI, CAPTION);
    }
    auto jpeg = encode_jpeg(sheet, JPEG_QUALITY);
    benchmark::DoNotOptimize(jpeg.data());
  }
}

void export_letter(benchmark::State& state, SheetFormat format) {
  std::int64_t peak = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    reset_peak();
    // Read after reset_peak, so the peak is at least this value as long as nothing is freed in
    // between.
    const std::int64_t before = live_bytes.load();
    auto bytes =
        export_sheet(camera_photo(), default_spec(), CAMERA_MARKS, PaperSize::Letter, 99, format, CAPTION).value();
    // The counters show the last iteration only; the peak includes the returned file as well as
    // the working memory.
    peak = peak_bytes.load() - before;
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void BM_ExportSheetLetterPdf(benchmark::State& state) { export_letter(state, SheetFormat::Pdf); }
void BM_ExportSheetLetterJpeg(benchmark::State& state) { export_letter(state, SheetFormat::Jpeg); }

// us-visa allows 245,760 bytes; a noisy photo needs several lower qualities to get there.
void BM_ExportOnlineUsVisaNoisy(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles on an
  // iteration count, and the large photo need not be made again.
  static const RgbImage noisy = make_photo(3000, 4000, 24);
  const HeadMarks marks{{1500, 1000}, {1500, 1712}};  // about the head height of 600 dpi: little smoothing
  int encodings = 0, quality = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    OnlineJpeg out = export_online_jpeg(noisy, *spec_by_id("us-visa"), marks).value();
    encodings = out.encodings;
    quality = out.quality;
    size = out.bytes.size();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  // The number of encodings explains the time: each one is a further try in the search for a
  // quality that fits.
  state.counters["encodings"] = encodings;
  state.counters["quality"] = quality;
  state.counters["bytes"] = static_cast<double>(size);
}

// Each call opens its own FreeType library and face.
void BM_TextWidthPerCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(text_width("1 in", 28));
}

void BM_DrawCaption(benchmark::State& state) {
  // One image serves all iterations, so its allocation is not timed.
  RgbImage image(700, 40);
  for (auto _ : state) {
    draw_text(image, 0, 0, 23.7f, CAPTION, {70, 70, 80});
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

BENCHMARK(BM_RenderSheetLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpegLetterSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSheetPdfLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAndEncodeLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSheetLetterJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSheetLetterPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOnlineUsVisaNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWidthPerCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCaption)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
