// Saving a Letter PDF sheet: the export alone, and the export with the durable write (temporary file,
// fsync, rename, folder fsync) as a save runs them. The files go to TAVIMORO_BENCH_DIR, else the
// system's temporary folder: put it on the disk people save to, since a memory-backed folder makes the
// fsync free. Times are wall-clock: the fsync waits without using the CPU.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "camera_photo.h"
#include "tavimoro/durable_write.h"
#include "tavimoro/sheet.h"

namespace {

using namespace tavimoro;
namespace fs = std::filesystem;

using bench::CAMERA_MARKS;
using bench::camera_photo;
using bench::CAPTION;

// Whether the export hands back its bytes or a result that may hold them.
[[maybe_unused]] const std::vector<std::uint8_t>& bytes_of(const std::vector<std::uint8_t>& bytes) { return bytes; }
[[maybe_unused]] const std::vector<std::uint8_t>& bytes_of(
    const std::expected<std::vector<std::uint8_t>, std::string>& result) {
  static const std::vector<std::uint8_t> none;
  return result ? *result : none;
}

// A scratch folder of its own in the chosen place.
const fs::path& scratch() {
  static const fs::path folder = [] {
    const char* chosen = std::getenv("TAVIMORO_BENCH_DIR");
    std::string pattern = ((chosen != nullptr && *chosen != 0) ? fs::path(chosen) : fs::temp_directory_path()) /
                          "tavimoro-bench-saving-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

void BM_ExportLetterPdf(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    const auto exported =
        export_sheet(camera_photo(), default_spec(), CAMERA_MARKS, PaperSize::Letter, 99, SheetFormat::Pdf, CAPTION);
    size = bytes_of(exported).size();
    benchmark::DoNotOptimize(bytes_of(exported).data());
  }
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void BM_ExportAndWriteLetterPdf(benchmark::State& state) {
  const fs::path target = scratch() / "sheet.pdf";
  for (auto _ : state) {
    const auto exported =
        export_sheet(camera_photo(), default_spec(), CAMERA_MARKS, PaperSize::Letter, 99, SheetFormat::Pdf, CAPTION);
    if (!write_file_durably(target, bytes_of(exported))) state.SkipWithError("the write failed");
  }
}

// Only the write, for the share of it in the save.
void BM_WriteLetterPdfDurably(benchmark::State& state) {
  const auto exported =
      export_sheet(camera_photo(), default_spec(), CAMERA_MARKS, PaperSize::Letter, 99, SheetFormat::Pdf, CAPTION);
  const std::vector<std::uint8_t> bytes = bytes_of(exported);
  const fs::path target = scratch() / "written.pdf";
  for (auto _ : state) {
    if (!write_file_durably(target, bytes)) state.SkipWithError("the write failed");
  }
}

// Both halves of each save timed apart in the same iteration, so that the ratio is not thrown off by
// the machine's load changing between two benchmarks.
void BM_SaveLetterPdfShareOfTheWrite(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const fs::path target = scratch() / "timed.pdf";
  double exporting = 0;
  double writing = 0;
  for (auto _ : state) {
    const Clock::time_point began = Clock::now();
    const auto exported =
        export_sheet(camera_photo(), default_spec(), CAMERA_MARKS, PaperSize::Letter, 99, SheetFormat::Pdf, CAPTION);
    const Clock::time_point encoded = Clock::now();
    if (!write_file_durably(target, bytes_of(exported))) state.SkipWithError("the write failed");
    exporting += std::chrono::duration<double>(encoded - began).count();
    writing += std::chrono::duration<double>(Clock::now() - encoded).count();
  }
  const auto per_save = static_cast<double>(state.iterations());
  state.counters["export_ms"] = exporting / per_save * 1e3;
  state.counters["write_ms"] = writing / per_save * 1e3;
  state.counters["save_over_export"] = (exporting + writing) / exporting;
}

BENCHMARK(BM_ExportLetterPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAndWriteLetterPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLetterPdfDurably)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveLetterPdfShareOfTheWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  scratch();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  return 0;
}
