// The speed goals of opening a photo, rendering it and finding faces, each measured against its
// baseline in the same run. Subject and baseline alternate inside every iteration, and the ratio is
// taken between their medians, so a busy machine slows both alike. Every row prints its goal and
// whether it holds; the goals of the open rows depend on how many cores the run may use (taskset).
// With TAVIMORO_FIXTURES set the photos carry a real face (the portrait fixture stretched to 12 and
// 50 megapixels) and the detector row runs on every face fixture; otherwise the photos are drawn
// patterns.
//
//   open/upright     load_photo + first_marks of a 12 MP JPEG, against a plain libjpeg decode into a
//                    buffer as the loader allocates it plus the detector (one thread) on the 1000 px
//                    grey image
//   open/turned      the same file stored on its side with EXIF orientation 6
//   open/50mp        the same for a 50 MP JPEG (decoded, capped to 40 MP, searched)
//   memory/50mp      the peak memory of that open, against the 50 MP photo's RGB size
//   render/preview   render_finished at 110 dpi on one thread, against the SSE2 reference sampler
//   detect/reference the detector alone on one thread, against the face model's published engine
//                    (../shared/tools/reference-detector, or TAVIMORO_REFERENCE_DETECTOR) run on the
//                    same PGMs in the same rounds: the face fixtures and the grey reductions of the
//                    head and portrait photos; the boxes must agree exactly
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "camera_jpeg.h"
#include "proc_status.h"
#include "photo_load/pixels.h"
#include "tavimoro/assets.h"
#include "tavimoro/face.h"
#include "tavimoro/face_detector.h"
#include "tavimoro/geom.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/resize.h"
#include "tavimoro/specs.h"
#include "tavimoro/workers.h"
#include "../core/tests/test_images.h"

namespace {

using namespace tavimoro;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

const char* fixtures_root() { return env("TAVIMORO_FIXTURES"); }

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The verdict of every row, printed together once all have run. The benchmark library runs a row
// more than once while it settles on an iteration count; the last run's verdict stands.
std::vector<std::pair<std::string, std::string>>& verdicts() {
  static std::vector<std::pair<std::string, std::string>> lines;
  return lines;
}

// A goal of at most `goal`; 0 means the row has no goal for this run's core count.
void judge(benchmark::State& state, const std::string& row, double ratio, double goal, const std::string& note) {
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  char line[320];
  if (goal > 0)
    std::snprintf(line, sizeof line, "%-18s %7.3f  goal <= %.2f  %s: %s", row.c_str(), ratio, goal, note.c_str(),
                  ratio <= goal ? "holds" : "MISSED");
  else
    std::snprintf(line, sizeof line, "%-18s %7.3f  no goal  %s", row.c_str(), ratio, note.c_str());
  for (auto& [name, text] : verdicts()) {
    if (name == row) {
      text = line;
      return;
    }
  }
  verdicts().emplace_back(row, line);
}

std::string on_cores() {
  const unsigned cores = usable_cpu_count();
  return "on " + std::to_string(cores) + (cores == 1 ? " core" : " cores");
}

// The goal of a row that has one for a single core and one for eight.
double goal_for_cores(double one, double eight) {
  const unsigned cores = usable_cpu_count();
  if (cores == 1) return one;
  return cores >= 8 ? eight : 0;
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

// Runs subject and baseline in turn each iteration (the order swapped every other time) and returns
// the ratio of their medians, which it also reports with both medians.
double paired(benchmark::State& state, const std::function<void()>& subject, const std::function<void()>& baseline) {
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
  return b > 0 ? s / b : 0;
}

// What the program does to open a photo: the load and the first handles, on workers made once, as
// the desktop's photo worker and the CLI keep theirs.
FaceResult open_photo(const Bytes& file, Workers& workers) {
  auto photo = load_photo(file, workers);
  if (!photo) return {};
  return first_marks(photo->image, workers, photo->face_gray);
}

// The floor of an open: libjpeg's own decode into memory as good as the loader's (reserved on huge
// pages), and the detector on one thread on the reduced grey image, made once beforehand.
struct OpenFloor {
  explicit OpenFloor(const Bytes& file) : file(file) {
    auto loaded = load_photo(file);
    if (!loaded) return;
    const DetectionPlan plan = plan_detection(loaded->image.width, loaded->image.height);
    gray = resize_triangle_gray709(loaded->image, plan.width, plan.height);
    detector.emplace(single_thread_detector(plan.min_face));
  }

  void operator()() const {
    RgbImage pixels;
    bench::plain_decode_into(file, [&](std::uint32_t w, std::uint32_t h) {
      pixels = new_photo_image(w, h);
      return pixels.pixels.data();
    });
    benchmark::DoNotOptimize(pixels.pixels.data());
    benchmark::DoNotOptimize(detector->detect(gray));
  }

  const Bytes& file;
  GrayImage gray;
  std::optional<face::Detector> detector;
};

void open_against_floor(benchmark::State& state, const std::string& row, const Bytes& file, double goal) {
  const OpenFloor floor(file);
  if (!floor.detector) {
    state.SkipWithError("the photo does not load");
    return;
  }
  Workers workers;
  std::uint32_t faces = 0;
  const double ratio = paired(
      state,
      [&] {
        const FaceResult result = open_photo(file, workers);
        faces = result.face_count;
        benchmark::DoNotOptimize(result);
      },
      floor);
  state.counters["faces"] = faces;
  state.counters["threads"] = workers.size();
  judge(state, row, ratio, goal, on_cores() + (goal > 0 || row != "open/50mp" ? "" : " (goals: 1.0 on one, 0.8 on 8)"));
}

const Bytes& upright_12mp() {
  static const Bytes bytes = bench::encode_camera_jpeg(portrait(3000, 4000));
  return bytes;
}

const Bytes& turned_12mp() {
  static const Bytes bytes =
      bench::with_orientation(bench::encode_camera_jpeg(stored_on_side(portrait(3000, 4000))), 6);
  return bytes;
}

const Bytes& photo_50mp() {
  static const Bytes bytes = bench::encode_camera_jpeg(portrait(5000, 10000));
  return bytes;
}

void BM_OpenUpright12MP(benchmark::State& state) { open_against_floor(state, "open/upright", upright_12mp(), 1.1); }
void BM_OpenTurned12MP(benchmark::State& state) { open_against_floor(state, "open/turned", turned_12mp(), 1.2); }
void BM_Open50MP(benchmark::State& state) {
  open_against_floor(state, "open/50mp", photo_50mp(), goal_for_cores(1.0, 0.8));
}

// Peak memory above what was resident before the open (its peak resident size, VmHWM, reset first),
// against the RGB size of the 50 MP photo; the capped image alone is 0.8 of it.
void BM_Open50MPPeakMemory(benchmark::State& state) {
  const Bytes& file = photo_50mp();
  Workers workers;
  double peak_bytes = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmRSS:");
    benchmark::DoNotOptimize(open_photo(file, workers));
    peak_bytes = static_cast<double>(status_kb("VmHWM:") - before) * 1024.0;
  }
  const double rgb = 5000.0 * 10000 * 3;
  state.counters["peak_MB"] = peak_bytes / 1e6;
  char capped[64];
  std::snprintf(capped, sizeof capped, "%.0f MB, %.2f of the capped image", peak_bytes / 1e6,
                peak_bytes / (8944.0 * 4472 * 3));
  judge(state, "memory/50mp", peak_bytes / rgb, 1.25, capped);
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

// Goal 0.8 ms at 110 dpi on one thread; the baseline is the same render with the SSE2 reference
// sampler, shown for scale.
void BM_RenderPreviewOneThread(benchmark::State& state) {
  const RgbImage& photo = noise_photo();
  // Slightly tilted, so every sample goes through the general rotated path.
  const HeadMarks marks{{2030, 900}, {2000, 1900}};
  Workers one(1);
  std::vector<double> times;
  const double ratio = paired(
      state,
      [&] {
        times.push_back(seconds_of([&] {
          benchmark::DoNotOptimize(
              render_finished(photo, default_spec(), marks, PREVIEW_DPI, one, SamplerCode::Widest));
        }));
      },
      [&] {
        benchmark::DoNotOptimize(
            render_finished(photo, default_spec(), marks, PREVIEW_DPI, one, SamplerCode::Reference));
      });
  char of[64];
  std::snprintf(of, sizeof of, "ms, %.2f of the SSE2 sampler", ratio);
  judge(state, "render/preview", median(times) * 1e3, 0.8, of);
}

bool write_pgm(const std::filesystem::path& path, const GrayImage& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  return static_cast<bool>(out);
}

struct DetectImage {
  std::string name;
  std::filesystem::path pgm;
  GrayImage gray;
};

// The face fixtures as stored, and each head and portrait photo reduced to grey as face finding
// reduces it, written beside them in a folder of their own for the reference engine to read.
std::vector<DetectImage> detect_images(const std::filesystem::path& folder) {
  std::vector<DetectImage> images;
  const std::filesystem::path root = fixtures_root();
  std::vector<std::filesystem::path> files;
  for (const char* set : {"faces", "heads", "portraits"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / set, error)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const std::string extension = file.extension().string();
    DetectImage image{file.parent_path().filename().string() + "/" + file.stem().string(), file, {}};
    if (extension == ".pgm") {
      if (auto gray = read_pgm_file(file)) image.gray = std::move(*gray);
    } else if (extension == ".jpg") {
      auto loaded = load_photo(read_file(file));
      if (!loaded) continue;
      const DetectionPlan plan = plan_detection(loaded->image.width, loaded->image.height);
      image.gray = plan.factor < 1.0f ? resize_triangle_gray709(loaded->image, plan.width, plan.height)
                                      : to_gray709(loaded->image);
      image.pgm = folder / (file.stem().string() + ".pgm");
      if (!write_pgm(image.pgm, image.gray)) continue;
    }
    if (!image.gray.pixels.empty()) images.push_back(std::move(image));
  }
  return images;
}

// One line of the reference's answer per image: its time and its boxes, in its own order.
struct ReferenceAnswer {
  double ms = 0;
  std::vector<std::string> boxes;
};

std::string box_line(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

std::vector<std::string> box_lines(const std::vector<face::Detection>& found) {
  std::vector<std::string> lines;
  for (const face::Detection& d : found) lines.push_back(box_line(d.x, d.y, d.w, d.h));
  return lines;
}

// Runs the reference engine once over the images, one repetition each; nothing when it fails.
std::optional<std::vector<ReferenceAnswer>> run_reference(const std::string& engine, const std::string& model,
                                                          const std::vector<DetectImage>& images) {
  std::vector<std::string> arguments{engine, model};
  for (const DetectImage& image : images) arguments.push_back(image.pgm.string());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("REPS", "1", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // PATH WIDTH HEIGHT MINFACE BESTms, then x y w h score per face.
  std::vector<ReferenceAnswer> answers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (!answers.empty() && first.find('/') == std::string::npos && first.find(".pgm") == std::string::npos) {
      int x = 0, y = 0, w = 0, h = 0;
      std::istringstream box(line);
      box >> x >> y >> w >> h;
      answers.back().boxes.push_back(box_line(x, y, w, h));
      continue;
    }
    std::string width, height, min_face, ms;
    fields >> width >> height >> min_face >> ms;
    answers.push_back({std::strtod(ms.c_str(), nullptr), {}});
  }
  if (answers.size() != images.size()) return std::nullopt;
  return answers;
}

// Rounds of ours over every image, each timed, then the reference over the same images (the order
// swapped every other round); per image the median of the rounds, and the ratio of their sums.
void BM_DetectAgainstReference(benchmark::State& state) {
  const char* root = fixtures_root();
  const char* assets = env("TAVIMORO_ASSETS");
  if (root == nullptr || assets == nullptr) {
    state.SkipWithError("TAVIMORO_FIXTURES and TAVIMORO_ASSETS are needed for the detector row");
    return;
  }
  const std::string engine =
      env("TAVIMORO_REFERENCE_DETECTOR") != nullptr
          ? env("TAVIMORO_REFERENCE_DETECTOR")
          : (std::filesystem::path(root).parent_path() / "tools" / "reference-detector").string();
  const std::string model = (std::filesystem::path(assets) / "seeta_fd_frontal_v1.0.bin").string();
  if (!std::filesystem::exists(engine) || !std::filesystem::exists(model)) {
    state.SkipWithError(("the reference engine or its model is missing: " + engine).c_str());
    return;
  }
  char folder_template[] = "/tmp/tavimoro-bench-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::filesystem::path folder = folder_template;
  const std::vector<DetectImage> images = detect_images(folder);
  std::vector<face::Detector> detectors;
  for (const DetectImage& image : images)
    detectors.push_back(single_thread_detector(plan_detection(image.gray.width, image.gray.height).min_face));

  std::vector<std::vector<double>> ours(images.size()), theirs(images.size());
  std::vector<std::vector<std::string>> our_boxes(images.size());
  std::size_t different = 0;
  std::string first_difference;
  bool ours_first = true;
  for (auto _ : state) {
    double round = 0;
    const auto run_ours = [&] {
      for (std::size_t i = 0; i < images.size(); ++i) {
        std::vector<face::Detection> found;
        const double s = seconds_of([&] { found = detectors[i].detect(images[i].gray); });
        ours[i].push_back(s * 1e3);
        round += s;
        // The boxes are compared on the first round.
        if (ours[i].size() == 1) our_boxes[i] = box_lines(found);
      }
    };
    std::optional<std::vector<ReferenceAnswer>> answers;
    if (ours_first) {
      run_ours();
      answers = run_reference(engine, model, images);
    } else {
      answers = run_reference(engine, model, images);
      run_ours();
    }
    ours_first = !ours_first;
    if (!answers) {
      state.SkipWithError("the reference engine failed");
      break;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
      theirs[i].push_back((*answers)[i].ms);
      if (theirs[i].size() == 1 && (*answers)[i].boxes != our_boxes[i]) {
        ++different;
        if (first_difference.empty()) first_difference = images[i].name;
      }
    }
    state.SetIterationTime(round);
  }
  std::filesystem::remove_all(folder);
  double ours_ms = 0, theirs_ms = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    ours_ms += median(ours[i]);
    theirs_ms += median(theirs[i]);
  }
  state.counters["images"] = static_cast<double>(images.size());
  state.counters["subject_ms"] = ours_ms;
  state.counters["baseline_ms"] = theirs_ms;
  state.counters["boxes_differ"] = static_cast<double>(different);
  const std::string of = "one thread, " + std::to_string(images.size()) + " images, " +
                         (different == 0 ? std::string("boxes agree") : "boxes DIFFER on " + first_difference);
  judge(state, "detect/reference", theirs_ms > 0 ? ours_ms / theirs_ms : 0, 0.4, of);
}

}  // namespace

BENCHMARK(BM_OpenUpright12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenTurned12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Open50MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Open50MPPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPreviewOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_DetectAgainstReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!verdicts().empty()) std::printf("\nGoals (ratio = ours / baseline):\n");
  for (const auto& [row, line] : verdicts()) std::printf("  %s\n", line.c_str());
  return 0;
}
