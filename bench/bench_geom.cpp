// render_finished for "us-passport" from a 12-megapixel photo with a head of about 1000 px.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "tavimoro/geom.h"
#include "tavimoro/specs.h"
#include "../core/tests/test_images.h"

namespace {

using namespace tavimoro;

// Times render_finished at the preview and check resolutions, with one thread and with the default
// count. The four benchmarks share one seeded noise photo, built on first use before the timed
// loop, and one render function that differs only in dpi and threads.
const RgbImage& camera_photo() {
  static const RgbImage photo = noise_image(4000, 3000, 7);
  return photo;
}

void render(benchmark::State& state, float dpi, unsigned threads) {
  const RgbImage& photo = camera_photo();
  const PhotoSpec& spec = default_spec();
  // Slightly tilted, so every sample goes through the general rotated path.
  const HeadMarks marks{{2030, 900}, {2000, 1900}};
  // Made once outside the loop, so setting up the workers is not part of the time.
  Workers workers(threads);
  for (auto _ : state) {
    FinishedPhoto finished = render_finished(photo, spec, marks, dpi, workers).value();
    benchmark::DoNotOptimize(finished.image.pixels.data());
  }
}

void BM_RenderPreview(benchmark::State& state) { render(state, PREVIEW_DPI, 0); }
void BM_RenderCheck(benchmark::State& state) { render(state, CHECK_DPI, 0); }
void BM_RenderCheckOneThread(benchmark::State& state) { render(state, CHECK_DPI, 1); }
void BM_RenderPreviewOneThread(benchmark::State& state) { render(state, PREVIEW_DPI, 1); }

// Wall time is reported because work done on other threads does not show in the main thread's CPU
// time.
BENCHMARK(BM_RenderPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPreviewOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCheckOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
