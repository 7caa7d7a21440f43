// Opening a 12-megapixel JPEG in the app, from open_photo to the applied Ready message, against what
// any program must do at least: a plain libjpeg decode into a new buffer plus the face detector on the
// reduced grey image. Both run in the same process on the same file, so the ratio holds on a noisy
// machine. With TAVIMORO_FIXTURES set the photo is a real portrait scaled to 4000 x 3000 (the detector
// then has a face to find); otherwise a synthetic one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/actions.h"
#include "app/step.h"
#include "app/worker.h"
#include "app_portrait.h"
#include "camera_jpeg.h"
#include "null_platform.h"
#include "platform/platform.h"
#include "screens/ui.h"
#include "tavimoro/assets.h"
#include "tavimoro/face.h"
#include "tavimoro/jpeg.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/resize.h"
#include "tavimoro/workers.h"

namespace {

using namespace tavimoro;

class NullTextures final : public TextureStore {
 public:
  TextureId create(const RgbImage&) override { return ++next_; }
  TextureId create_rgba(std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override { return ++next_; }
  void replace(TextureId, const RgbImage&) override {}
  void release(TextureId) override {}

 private:
  TextureId next_ = 0;
};

const std::filesystem::path& photo_file() {
  static const std::filesystem::path path = [] {
    const RgbImage image = bench::app_portrait();
    const std::vector<std::uint8_t> jpeg = encode_jpeg(image, 90);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tavimoro-bench-12mp.jpg";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    return file;
  }();
  return path;
}

// The floor: read the file, decode it, and run the detector (set up as face finding sets it up) on
// the reduced grey image made beforehand.
void BM_DecodePlusDetect12MP(benchmark::State& state) {
  const std::filesystem::path& file = photo_file();
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> encoded((std::istreambuf_iterator<char>(in)), {});
  auto loaded = load_photo(encoded);
  const DetectionPlan plan = plan_detection(loaded->image.width, loaded->image.height);
  const GrayImage gray = resize_triangle(to_gray709(loaded->image), plan.width, plan.height);
  auto detector = face::Detector::create(assets::face_model());
  detector->set_min_face_size(plan.min_face);
  detector->set_score_threshold(2.0f);
  detector->set_pyramid_scale_factor(0.8f);
  detector->set_window_step(4, 4);
  for (auto _ : state) {
    std::ifstream file_in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file_in)), {});
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!bench::plain_decode(bytes, pixels, &width, &height)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(detector->detect(gray));
    benchmark::DoNotOptimize(pixels.data());
  }
}

// What the user waits for: open_photo starts the worker, which reads, decodes, finds the face and makes
// the display copy; the frame loop then takes the message in and installs the photo.
void BM_OpenPhotoToReady12MP(benchmark::State& state) {
  const std::filesystem::path& file = photo_file();
  NullTextures textures;
  bench::NullPlatform platform;
  const Fonts fonts;
  Gui gui{platform, textures, fonts, [] {}, {}, false};
  AppState app;
  for (auto _ : state) {
    open_photo(app, gui, file);
    app.pending->wait();
    poll_photo(app, gui, 0);
    if (!app.photo) state.SkipWithError("the photo did not open");
  }
  state.counters["faces"] = app.photo ? app.photo->face_count : 0;
}

}  // namespace

BENCHMARK(BM_DecodePlusDetect12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_OpenPhotoToReady12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

namespace {

void BM_Piece(benchmark::State& state) {
  std::ifstream in(photo_file(), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto loaded = load_photo(bytes);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: benchmark::DoNotOptimize(load_photo(bytes)); break;
      case 1: benchmark::DoNotOptimize(first_marks(loaded->image)); break;
      case 2: benchmark::DoNotOptimize(display_copy(loaded->image)); break;
      case 3: {
        // As the photo worker does it: the copy and the face search side by side.
        RgbImage display;
        Workers side_by_side(2);
        side_by_side.run(2, [&](std::size_t task, unsigned) {
          if (task == 0) {
            display = display_copy(loaded->image);
          } else {
            benchmark::DoNotOptimize(first_marks(loaded->image));
          }
        });
        break;
      }
      case 4: {
        std::ifstream file_in(photo_file(), std::ios::binary);
        const std::vector<std::uint8_t> again((std::istreambuf_iterator<char>(file_in)), {});
        benchmark::DoNotOptimize(again.data());
        break;
      }
      case 5: benchmark::DoNotOptimize(display_copy(loaded->image, display_max_side(2))); break;  // at 200 %
    }
  }
}
BENCHMARK(BM_Piece)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
