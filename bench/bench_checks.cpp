// run_checks on a 2 x 2 in finished photo at 300 dpi (600 x 600).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "tavimoro/checks.h"
#include "../core/tests/test_images.h"

namespace {

using namespace tavimoro;

// Times run_checks alone: the photo is built once before the loop, from a fixed seed, so runs
// compare. frame.scale is set by hand because this photo does not come from render_finished.
FinishedPhoto finished_photo() {
  FinishedPhoto photo;
  photo.image = light_noise_image(600, 600, 11);
  photo.frame.scale = 1.2f;
  return photo;
}

void BM_RunChecks(benchmark::State& state) {
  const FinishedPhoto photo = finished_photo();
  const PhotoSpec& spec = default_spec();
  for (auto _ : state) {
    // The findings are built and freed inside the timed loop.
    auto findings = run_checks({1, spec, photo, "2024-01-15", "2024-04-15", 2.0f, CHECK_DPI});
    benchmark::DoNotOptimize(findings.data());
  }
}
BENCHMARK(BM_RunChecks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
