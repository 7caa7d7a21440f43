// Planning the output names of a batch whose photos all have the same name (many cameras' IMG_0001.JPG
// from several cards): one step per photo, so the time per photo stays flat as the batch grows.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "outputs.h"

namespace {

void BM_PlanSameNamedPhotos(benchmark::State& state) {
  const std::vector<std::string_view> args{"--out-dir", "out", "x.jpg"};
  auto options = tavimoro::cli::parse_args(args, tavimoro::cli::Defaults{tavimoro::Lang::En, "2026-01-02", 1, 1});
  options->photos.clear();
  for (std::int64_t i = 0; i < state.range(0); ++i)
    options->photos.push_back("card" + std::to_string(i) + "/IMG_0001.JPG");
  for (auto _ : state) {
    auto plans = tavimoro::cli::plan_outputs(*options);
    benchmark::DoNotOptimize(plans);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanSameNamedPhotos)->Arg(1000)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
