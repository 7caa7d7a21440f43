// Face detection alone on every shared fixture (1 thread and the default pool), and first_marks end
// to end on a 4000 x 3000 photo. Fixture runs need TAVIMORO_FIXTURES.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tavimoro/assets.h"
#include "tavimoro/face.h"
#include "tavimoro/face_detector.h"
#include "tavimoro/resize.h"
#include "../core/tests/test_images.h"

namespace {

using namespace tavimoro;

// Times the face detector on grey fixtures and first_marks on one large photo. main loads the
// fixtures first and registers the benchmarks at run time, since their number and names depend on
// the files found. The registered functions hold references to the fixture list and the large
// photo, so both must stay alive and unchanged until RunSpecifiedBenchmarks returns.
struct Fixture {
  std::string name;
  GrayImage image;
};

// Returns an empty list when the variable is unset or empty, or when the folder cannot be opened;
// main then still runs the first_marks benchmark.
std::vector<Fixture> fixtures() {
  std::vector<Fixture> found;
  const char* root = std::getenv("TAVIMORO_FIXTURES");
  if (root == nullptr || *root == '\0') return found;
  const std::filesystem::path dir = std::filesystem::path(root) / "faces";
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() != ".pgm") continue;
    if (std::optional<GrayImage> image = read_pgm_file(entry.path()))
      found.push_back({entry.path().stem().string(), std::move(*image)});
  }
  // Directory order is unspecified, so sorting keeps the order of the benchmarks the same from run
  // to run.
  std::sort(found.begin(), found.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return found;
}

void detect(benchmark::State& state, const GrayImage& image, unsigned threads) {
  std::expected<face::Detector, std::string> detector = face::Detector::create(assets::face_model());
  if (!detector) {
    state.SkipWithError(detector.error().c_str());
    return;
  }
  // Only the minimum face size comes from the plan; the image itself is searched at its own size,
  // not reduced to the plan's.
  detector->set_min_face_size(plan_detection(image.width, image.height).min_face);
  detector->set_score_threshold(2.0f);
  detector->set_pyramid_scale_factor(0.8f);
  detector->set_window_step(4, 4);
  detector->set_thread_count(threads);
  std::size_t faces = 0;
  for (auto _ : state) {
    const std::vector<face::Detection> found = detector->detect(image);
    faces = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["faces"] = static_cast<double>(faces);
}

// A 4000 x 3000 photo: the largest fixture stretched, as grey in all three channels, or a smooth
// synthetic pattern without the fixtures.
RgbImage large_photo(const std::vector<Fixture>& fixtures) {
  GrayImage gray;
  if (!fixtures.empty()) {
    const auto largest = std::max_element(fixtures.begin(), fixtures.end(), [](const Fixture& a, const Fixture& b) {
      return a.image.pixels.size() < b.image.pixels.size();
    });
    // The stretch ignores the fixture's proportions, so a face in it may come out wider or
    // narrower.
    gray = resize_triangle(largest->image, 4000, 3000);
  } else {
    gray = GrayImage(4000, 3000);
    // The sum wraps at 256: the last pixel, x = 3999 and y = 2999, gives 571 + 599 + 2925 = 4095,
    // stored as 255. The product x * y stays near 12 million, well within 32 bits.
    for (std::uint32_t y = 0; y < gray.height; ++y)
      for (std::uint32_t x = 0; x < gray.width; ++x)
        gray.row(y)[x] = static_cast<std::uint8_t>((x / 7 + y / 5 + (x * y) / 4099) & 0xff);
  }
  RgbImage photo(gray.width, gray.height);
  // Grey pixel i fills bytes 3i to 3i + 2, so pixel 5 goes to bytes 15, 16 and 17.
  for (std::size_t i = 0; i < gray.pixels.size(); ++i) std::fill_n(photo.pixels.begin() + 3 * i, 3, gray.pixels[i]);
  return photo;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Fixture> all = fixtures();
  if (all.empty()) std::fprintf(stderr, "TAVIMORO_FIXTURES is not set: skipping the per-fixture detection runs\n");
  for (const Fixture& fixture : all) {
    // 0 asks for the default thread count, as the name built below says.
    for (unsigned threads : {1u, 0u}) {
      const std::string name = "Detect/" + fixture.name + (threads == 1 ? "/threads:1" : "/threads:default");
      benchmark::RegisterBenchmark(name.c_str(), [&fixture, threads](benchmark::State& state) {
        detect(state, fixture.image, threads);
      })->Unit(benchmark::kMillisecond);
    }
  }
  const RgbImage photo = large_photo(all);
  benchmark::RegisterBenchmark("FirstMarks/4000x3000", [&photo](benchmark::State& state) {
    std::uint32_t faces = 0;
    for (auto _ : state) {
      const FaceResult result = first_marks(photo);
      faces = result.face_count;
      benchmark::DoNotOptimize(result.marks);
    }
    state.counters["faces"] = faces;
  })->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so a mistyped one is still here and ends the
  // program before a run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
