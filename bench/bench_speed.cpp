// The speed goals of opening a photo and rendering it, each measured against its baseline in the same
// run. Subject and baseline alternate inside every iteration, and the ratio is taken between their
// medians, so a busy machine slows both alike. With TAVIMORO_FIXTURES set the photos carry a real
// face (the portrait fixture stretched to 12 and 50 megapixels) and the detector rows run on every
// face fixture; otherwise the photos are drawn patterns.
//
//   open/upright     load_photo + first_marks of a 12 MP JPEG, against a plain libjpeg decode into a
//                    new buffer plus the detector (one thread) on the 1000 px grey image
//   open/turned      the same file stored on its side with EXIF orientation 6
//   open/50mp        load_photo + first_marks of a 50 MP JPEG (decoded, capped to 40 MP, searched);
//                    the baseline is the plain decode alone
//   render/preview   render_finished at 110 dpi on one thread, against the SSE2 reference sampler
//   detect/NAME      the detector alone on one thread, against the published reference figures
//                    for that fixture (measured elsewhere, so only a rough guide)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>


#include "camera_jpeg.h"
#include "tavimoro/assets.h"
#include "tavimoro/face.h"
#include "tavimoro/face_detector.h"
#include "tavimoro/geom.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/resize.h"
#include "tavimoro/specs.h"
#include "tavimoro/workers.h"

namespace {

using namespace tavimoro;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

const char* fixtures_root() {
  const char* root = std::getenv("TAVIMORO_FIXTURES");
  return root != nullptr && *root != '\0' ? root : nullptr;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// An upright portrait of the given size: the portrait fixture stretched, with the camera's fine
// noise on top, or a drawn head without the fixtures.
RgbImage portrait(std::uint32_t width, std::uint32_t height) {
  RgbImage image;
  if (const char* root = fixtures_root()) {
    if (auto loaded = load_photo(read_file(std::filesystem::path(root) / "heads" / "obama.jpg")))
      image = resize_triangle(loaded->image, width, height);
  }
  if (image.pixels.empty()) {
    image = RgbImage(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const float dx = (static_cast<float>(x) - width * 0.5f) / (width * 0.2f);
        const float dy = (static_cast<float>(y) - height * 0.4f) / (height * 0.2f);
        std::uint8_t* p = image.row(y) + std::size_t{x} * 3;
        const bool head = dx * dx + dy * dy < 1.0f;
        p[0] = head ? 205 : 230, p[1] = head ? 160 : 232, p[2] = head ? 130 : 236;
      }
    }
  }
  std::uint32_t noise = 12345;
  for (std::uint8_t& v : image.pixels) {
    noise = noise * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + static_cast<int>(noise >> 29) - 4, 0, 255));
  }
  return image;
}

// The upright image turned a quarter counter-clockwise: stored this way with orientation 6, it
// loads as the upright image.
RgbImage stored_on_side(const RgbImage& upright) {
  RgbImage stored(upright.height, upright.width);
  for (std::uint32_t y = 0; y < stored.height; ++y) {
    for (std::uint32_t x = 0; x < stored.width; ++x) {
      // Stored (x, y) shows upright (W - 1 - y, x) after the clockwise turn.
      const std::uint8_t* from = upright.row(x) + std::size_t{upright.width - 1 - y} * 3;
      std::copy_n(from, 3, stored.row(y) + std::size_t{x} * 3);
    }
  }
  return stored;
}

// A detector set up as face finding sets it up, on one thread.
face::Detector single_thread_detector(std::int32_t min_face) {
  std::expected<face::Detector, std::string> detector = face::Detector::create(assets::face_model());
  detector->set_min_face_size(min_face);
  detector->set_score_threshold(2.0f);
  detector->set_pyramid_scale_factor(0.8f);
  detector->set_window_step(4, 4);
  detector->set_thread_count(1);
  return std::move(*detector);
}

double seconds_of(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) * 0.5;
}

// Runs subject and baseline in turn each iteration (the order swapped every other time) and reports
// the subject's time, both medians and their ratio against the goal.
void paired(benchmark::State& state, const std::function<void()>& subject, const std::function<void()>& baseline,
            double goal) {
  std::vector<double> subject_times, baseline_times;
  bool subject_first = true;
  for (auto _ : state) {
    double s = 0, b = 0;
    if (subject_first) {
      s = seconds_of(subject);
      b = seconds_of(baseline);
    } else {
      b = seconds_of(baseline);
      s = seconds_of(subject);
    }
    subject_first = !subject_first;
    state.SetIterationTime(s);
    subject_times.push_back(s);
    baseline_times.push_back(b);
  }
  const double s = median(subject_times), b = median(baseline_times);
  state.counters["subject_ms"] = s * 1e3;
  state.counters["baseline_ms"] = b * 1e3;
  state.counters["ratio"] = b > 0 ? s / b : 0;
  state.counters["goal"] = goal;
}

// The open rows: load_photo + first_marks against plain decode + the one-thread detector on the
// reduced grey image, made once beforehand from the upright image.
void open_against_floor(benchmark::State& state, const Bytes& file, double goal) {
  auto loaded = load_photo(file);
  if (!loaded) {
    state.SkipWithError(loaded.error().text().c_str());
    return;
  }
  const DetectionPlan plan = plan_detection(loaded->image.width, loaded->image.height);
  const GrayImage gray = resize_triangle(to_gray709(loaded->image), plan.width, plan.height);
  loaded->image = RgbImage();
  const face::Detector detector = single_thread_detector(plan.min_face);
  std::uint32_t faces = 0;
  paired(
      state,
      [&] {
        auto photo = load_photo(file);
        const FaceResult result = first_marks(photo->image);
        faces = result.face_count;
        benchmark::DoNotOptimize(result);
      },
      [&] {
        std::vector<std::uint8_t> pixels;
        bench::plain_decode(file, pixels);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(detector.detect(gray));
      },
      goal);
  state.counters["faces"] = faces;
}

const Bytes& upright_12mp() {
  static const Bytes bytes = bench::encode_camera_jpeg(portrait(3000, 4000));
  return bytes;
}

const Bytes& turned_12mp() {
  static const Bytes bytes = bench::with_orientation(bench::encode_camera_jpeg(stored_on_side(portrait(3000, 4000))), 6);
  return bytes;
}

const Bytes& photo_50mp() {
  static const Bytes bytes = bench::encode_camera_jpeg(portrait(5000, 10000));
  return bytes;
}

void BM_OpenUpright12MP(benchmark::State& state) { open_against_floor(state, upright_12mp(), 0.8); }
void BM_OpenTurned12MP(benchmark::State& state) { open_against_floor(state, turned_12mp(), 0.9); }

// Absolute goal 300 ms; the plain decode of the same file alongside shows the floor.
void BM_Open50MP(benchmark::State& state) {
  const Bytes& file = photo_50mp();
  paired(
      state,
      [&] {
        auto photo = load_photo(file);
        benchmark::DoNotOptimize(first_marks(photo->image));
      },
      [&] {
        std::vector<std::uint8_t> pixels;
        bench::plain_decode(file, pixels);
        benchmark::DoNotOptimize(pixels.data());
      },
      0);
  state.counters["goal_ms"] = 300;
}

// Noise, so that no two samples share their bytes, loaded as the program loads a photo (its pixel
// memory allocated the way the loader allocates it).
const RgbImage& noise_photo() {
  static const RgbImage photo = [] {
    RgbImage image(4000, 3000);
    std::uint32_t seed = 7;
    for (std::uint8_t& v : image.pixels) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(seed >> 24);
    }
    return load_photo(bench::encode_camera_jpeg(image))->image;
  }();
  return photo;
}

// Absolute goal 0.8 ms at 110 dpi on one thread; the baseline is the same render with the SSE2
// reference sampler.
void BM_RenderPreviewOneThread(benchmark::State& state) {
  const RgbImage& photo = noise_photo();
  // Slightly tilted, so every sample goes through the general rotated path.
  const HeadMarks marks{{2030, 900}, {2000, 1900}};
  Workers one(1);
  paired(
      state,
      [&] {
        benchmark::DoNotOptimize(render_finished(photo, default_spec(), marks, PREVIEW_DPI, one, SamplerCode::Widest));
      },
      [&] {
        benchmark::DoNotOptimize(
            render_finished(photo, default_spec(), marks, PREVIEW_DPI, one, SamplerCode::Reference));
      },
      0);
  state.counters["goal_ms"] = 0.8;
}

std::optional<GrayImage> read_pgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  std::uint32_t width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (!in || magic != "P5" || maxval != 255) return std::nullopt;
  GrayImage image(width, height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  if (!in) return std::nullopt;
  return image;
}

// Median milliseconds of the reference detector on one thread, from its published speed table.
const std::map<std::string, double> REFERENCE_MS = {
    {"cat_chelsea", 60.9},     {"obama_240p", 57.4},      {"obama_partial_face", 68.6},
    {"obama_portrait", 60.1},  {"seeta_0_1_1", 45.9},     {"two_people", 62.9},
    {"voc_2008_002470", 80.3}, {"voc_2008_004176", 72.2}, {"voc_2008_007676", 80.5},
};

void register_detector_rows() {
  const char* root = fixtures_root();
  if (root == nullptr) {
    std::fprintf(stderr, "TAVIMORO_FIXTURES is not set: skipping the detector rows\n");
    return;
  }
  for (const auto& [name, reference_ms] : REFERENCE_MS) {
    std::optional<GrayImage> image = read_pgm(std::filesystem::path(root) / "faces" / (name + ".pgm"));
    if (!image) continue;
    benchmark::RegisterBenchmark(("Detect/" + name).c_str(), [image = std::move(*image), reference_ms](
                                                                   benchmark::State& state) {
      const face::Detector detector = single_thread_detector(plan_detection(image.width, image.height).min_face);
      std::vector<double> times;
      for (auto _ : state) {
        const double s = seconds_of([&] { benchmark::DoNotOptimize(detector.detect(image)); });
        state.SetIterationTime(s);
        times.push_back(s);
      }
      state.counters["subject_ms"] = median(times) * 1e3;
      state.counters["baseline_ms"] = reference_ms;
      state.counters["ratio"] = median(times) * 1e3 / reference_ms;
      state.counters["goal"] = 0.5;
    })->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

BENCHMARK(BM_OpenUpright12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenTurned12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Open50MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RenderPreviewOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) {
  register_detector_rows();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
