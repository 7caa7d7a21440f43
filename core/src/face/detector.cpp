/*
 * Finds faces in a grey image from coarse to fine. The image is scaled into a pyramid, each level
 * becomes a map of 8-bit codes, and a window slides over the maps, scored by one boosted
 * classifier per view. The survivors pass through groups of MLP stages that reject, move or resize
 * each box, with overlap suppression along the way. One Run holds the buffers of one detection:
 * views() produces the candidate lists and funnel() consumes them. Parallel tasks write to their
 * own slots, which are joined in task order, so the thread that runs a task does not affect the
 * result.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "face/lab.h"
#include "face/mlp.h"
#include "face/model.h"
#include "face/nms.h"
#include "face/resample.h"
#include "face/surf.h"
#include "tavimoro/face_detector.h"
#include "tavimoro/workers.h"

namespace tavimoro::face {
namespace {

// Overlap ratios above which a box joins a better one: between the stages, and at the very end.
constexpr float MERGE_OVERLAP = 0.8f;
constexpr float FINAL_OVERLAP = 0.3f;
// Sides beyond this would push pyramid and box arithmetic past the exact float and int ranges.
constexpr std::uint32_t MAX_SIDE = 1u << 24;
// Rows per task: large enough to amortise the hand-over, small enough to spread a level out.
constexpr std::int32_t ROWS_PER_TASK = 48;

// One pyramid scale. A level too small for a window stays in the list with empty vectors, so each
// pass has to ask has_windows() first. The spans in views point into offsets: moving a Level keeps
// them valid, while a copy would still refer to the source's buffer.
struct Level {
  float scale = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t pixels = 0;  // offset into the pyramid's pixel buffer
  std::size_t codes = 0;   // offset into its code buffer
  std::vector<AxisTaps> x_taps;
  std::vector<AxisTaps> y_taps;
  std::vector<std::int32_t> offsets;  // LAB offsets resolved against this level's code stride
  std::vector<LabView> views;

  bool has_windows() const { return width >= WINDOW_SIDE && height >= WINDOW_SIDE; }
  // A code spans three 3-pixel blocks, 9 pixels in all, so a level 100 wide has 92 codes per row.
  std::int32_t code_width() const { return width - 8; }
};

// A half-open range [begin, end) of rows in one level. The unit depends on the pass: pixel rows,
// code rows, or window rows that still need multiplying by step_y.
struct RowTask {
  std::size_t level = 0;
  std::int32_t begin = 0;
  std::int32_t end = 0;
};

// Appends, so one list can cover several levels. 100 rows at 48 per task give [0, 48), [48, 96)
// and [96, 100). per_task must be positive or the loop never ends.
void split_rows(std::size_t level, std::int32_t rows, std::int32_t per_task, std::vector<RowTask>& tasks) {
  for (std::int32_t r = 0; r < rows; r += per_task) tasks.push_back({level, r, std::min(rows, r + per_task)});
}

struct Proposal {
  std::size_t view = 0;
  Candidate candidate;
};

// Working memory of one worker thread for the sliding window, one slot per view.
struct ViewScratch {
  std::vector<float> first;
  // Holds a value of the current window only where accept is set, because lab_score leaves it
  // untouched on rejection.
  std::vector<float> score;
  std::vector<char> accept;
};

// Working memory of one worker thread for the MLP stages, allocated once per detection.
struct WindowScratch {
  WindowPixels pixels{};
  WindowFeatures features;
  std::vector<float> input;
  MlpScratch mlp;
};

// Box arithmetic in double, converted only when the value fits; a model's regression could in
// principle push a box beyond the integer range, and such a window is dropped.
bool to_int(double value, std::int32_t& out) {
  // The bounds lie one beyond the integer limits because the cast drops the fraction: 2147483647.5
  // still fits. The negated test also turns NaN away.
  if (!(value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
        value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0))
    return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

// Runs one MLP stage on one box: cut out the window, compute its features, gather the stage's
// patches, run the network. An accepted box comes back moved and resized, always square, with this
// stage's score in place of the earlier one.
std::optional<Candidate> evaluate(const MlpStage& stage, const GrayImage& image, const Box& box, WindowScratch& s) {
  // Widened to 64 bits because x + w may exceed 32. A box wholly left of or above the image is
  // dropped.
  if (std::int64_t{box.x} + box.w <= 0 || std::int64_t{box.y} + box.h <= 0) return std::nullopt;
  if (box.w < 2) return std::nullopt;  // nothing to resample from
  extract_window(image.pixels.data(), static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height),
                 box, s.pixels);
  s.features.compute(s.pixels);
  // The patches lie end to end in stage order, PATCH_VALUES floats each, which is the layout
  // run_mlp receives.
  s.input.resize(stage.patches.size() * PATCH_VALUES);
  for (std::size_t i = 0; i < stage.patches.size(); ++i)
    s.features.patch(stage.patches[i], std::span<float, PATCH_VALUES>(s.input.data() + i * PATCH_VALUES, PATCH_VALUES));
  const std::array<float, MLP_OUTPUTS> out = run_mlp(stage, s.input, s.mlp);
  // Written as a negation so that NaN is rejected along with scores equal to the threshold.
  if (!(out[0] > stage.accept_threshold)) return std::nullopt;

  // Outputs 1 and 2 are the centre shift as (shift / side + 1) / 2, output 3 the new side as
  // new / old / 2.
  const auto x = static_cast<float>(box.x);
  const auto y = static_cast<float>(box.y);
  const auto w = static_cast<float>(box.w);
  const auto h = static_cast<float>(box.h);
  // An output of 0.5 means no change. With w = 40 and out[3] = 0.6, grow is 8 and the new side 48.
  const float grow = (out[3] * 2.0f - 1.0f) * w;
  std::int32_t side = 0;
  if (!to_int(static_cast<double>(grow + w) + 0.5, side) || side <= 0) return std::nullopt;
  const float shifted_x = (out[1] * 2.0f - 1.0f) * w + x;
  const float shifted_y = (out[2] * 2.0f - 1.0f) * h + y;
  // Half the change in size goes to the corner, so resizing keeps the centre. For x = 100, w = 40,
  // side = 48 and no shift, the corner is 100 - 4 + 0.5, cut to 96, and the centre stays at 120.
  const float change_x = w - static_cast<float>(side);
  const float change_y = h - static_cast<float>(side);
  Candidate result;
  if (!to_int(static_cast<double>(shifted_x) + static_cast<double>(change_x) * 0.5 + 0.5, result.box.x) ||
      !to_int(static_cast<double>(shifted_y) + static_cast<double>(change_y) * 0.5 + 0.5, result.box.y))
    return std::nullopt;
  result.box.w = side;
  result.box.h = side;
  result.score = out[0];
  return result;
}

class Run {
 public:
  // Keeps references only, so all four arguments must outlive the Run. pool_ has to stay declared
  // before window_scratch_, since members are initialised in declaration order and the scratch
  // list takes its size from the pool.
  Run(const Model& model, const GrayImage& image, Workers& workers, StageCounts& counts)
      : model_(model), image_(image), pool_(workers), counts_(counts), window_scratch_(pool_.size()) {}

  std::vector<std::vector<Candidate>> views(std::int32_t min_face, float factor, std::int32_t step_x,
                                            std::int32_t step_y);
  std::vector<Candidate> funnel(std::vector<std::vector<Candidate>> lists);

 private:
  void plan_levels(std::int32_t min_face, float factor);
  void build_levels();
  std::vector<Candidate> run_stage(const MlpStage& stage, const std::vector<Candidate>& input);

  const Model& model_;
  const GrayImage& image_;
  Workers& pool_;
  StageCounts& counts_;
  std::vector<Level> levels_;
  // Pixels and codes of all levels with windows lie end to end in these two buffers. Tasks write
  // disjoint row ranges, so they need no lock.
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> codes_;
  std::vector<std::unique_ptr<WindowScratch>> window_scratch_;  // per worker, made on first use
};

// Fixes the geometry of every level and sizes the shared buffers, without touching a pixel. The
// first scale makes a face of min_face pixels fill the window, and each further level looks for
// larger ones: min_face 80 and factor 0.8 give faces of about 80, 100, 125 pixels. The loop ends
// once the image's shorter side would be smaller than a window, so factor must be below 1. A
// min_face above the shorter side yields no levels.
void Run::plan_levels(std::int32_t min_face, float factor) {
  const auto width = static_cast<std::int32_t>(image_.width);
  const auto height = static_cast<std::int32_t>(image_.height);
  // Every scale is a float, each one the float product of the one before, as the model expects.
  const float smallest = static_cast<float>(WINDOW_SIDE) / static_cast<float>(std::min(width, height));
  std::size_t pixels = 0, codes = 0;
  for (float scale = static_cast<float>(WINDOW_SIDE) / static_cast<float>(min_face); scale >= smallest;
       scale *= factor) {
    Level& level = levels_.emplace_back();
    level.scale = scale;
    level.width = static_cast<std::int32_t>(static_cast<float>(width) * scale);
    level.height = static_cast<std::int32_t>(static_cast<float>(height) * scale);
    // Truncation can leave the last level a pixel short of a window. It still counts as a level
    // but reserves no buffer space.
    if (!level.has_windows()) continue;
    level.pixels = pixels;
    level.codes = codes;
    pixels += static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height);
    codes += static_cast<std::size_t>(level.code_width()) * static_cast<std::size_t>(level.height - 8);
    // Empty taps are the sign for build_levels that this level has the image's own size and can be
    // copied.
    if (level.width != width || level.height != height) {
      level.x_taps.resize(static_cast<std::size_t>(level.width));
      level.y_taps.resize(static_cast<std::size_t>(level.height));
      axis_taps(width, level.x_taps);
      axis_taps(height, level.y_taps);
    }
    // All offsets are added before the first span is taken, because growing the vector could move
    // its storage. With a code width of 92, the offset (3, 2) becomes 2 * 92 + 3 = 187.
    for (const LabStage& stage : model_.views) {
      for (std::size_t i = 0; i < stage.size(); ++i)
        level.offsets.push_back(stage.offset_y[i] * level.code_width() + stage.offset_x[i]);
    }
    std::size_t at = 0;
    for (const LabStage& stage : model_.views) {
      level.views.push_back({&stage, std::span<const std::int32_t>(level.offsets).subspan(at, stage.size())});
      at += stage.size();
    }
  }
  pixels_.resize(pixels);
  codes_.resize(codes);
  counts_.levels = levels_.size();
}

// Fills the buffers in two passes, all pixels and then all codes, each spread over the pool by
// rows. It relies on the sizes and offsets set by plan_levels.
void Run::build_levels() {
  std::vector<RowTask> tasks;
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    if (levels_[k].has_windows()) split_rows(k, levels_[k].height, ROWS_PER_TASK, tasks);
  }
  const auto width = static_cast<std::int32_t>(image_.width);
  // One row buffer per worker, picked by worker number, so concurrent tasks never share one.
  std::vector<std::vector<double>> rows(pool_.size());
  pool_.run(tasks.size(), [&](std::size_t t, unsigned worker) {
    const RowTask& task = tasks[t];
    const Level& level = levels_[task.level];
    std::uint8_t* out = pixels_.data() + level.pixels;
    if (level.x_taps.empty()) {
      const std::size_t row = static_cast<std::size_t>(width);
      std::memcpy(out + static_cast<std::size_t>(task.begin) * row,
                  image_.pixels.data() + static_cast<std::size_t>(task.begin) * row,
                  static_cast<std::size_t>(task.end - task.begin) * row);
    } else {
      resample_rows(image_.pixels.data(), width, level.x_taps, level.y_taps, out, task.begin, task.end, rows[worker]);
    }
  });

  // Codes wait for the whole pixel pass: code row r reads pixel rows r to r + 8, and those may
  // belong to another task.
  tasks.clear();
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    if (levels_[k].has_windows()) split_rows(k, levels_[k].height - 8, ROWS_PER_TASK, tasks);
  }
  std::vector<std::vector<std::uint16_t>> block_sums(pool_.size());
  pool_.run(tasks.size(), [&](std::size_t t, unsigned worker) {
    const RowTask& task = tasks[t];
    const Level& level = levels_[task.level];
    lab_codes(pixels_.data() + level.pixels, level.width, task.begin, task.end, codes_.data() + level.codes,
              block_sums[worker]);
  });
}

// Builds the pyramid, slides the window over it and returns one suppressed candidate list per
// view, with boxes in image pixels. Both steps must be positive, as they are divisors here.
std::vector<std::vector<Candidate>> Run::views(std::int32_t min_face, float factor, std::int32_t step_x,
                                               std::int32_t step_y) {
  plan_levels(min_face, factor);
  build_levels();

  // Window rows of every level, largest scale first: the proposal order the suppression's sort
  // sees, which decides its ties.
  std::vector<RowTask> tasks;
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    const Level& level = levels_[k];
    // A level 21 rows taller than the window has 21 / 4 + 1 = 6 window rows at step 4, the last
    // starting at row 20. Dividing ROWS_PER_TASK by the step keeps the pixel rows per task
    // similar, and the minimum of 1 keeps split_rows advancing when the step exceeds 48.
    if (level.has_windows())
      split_rows(k, (level.height - WINDOW_SIDE) / step_y + 1, std::max(1, ROWS_PER_TASK / step_y), tasks);
  }
  const std::size_t view_count = model_.views.size();
  // One list per task rather than per worker, so that the proposals can be joined in scan order.
  std::vector<std::vector<Proposal>> found(tasks.size());
  std::vector<ViewScratch> scratch(
      pool_.size(),
      ViewScratch{std::vector<float>(view_count), std::vector<float>(view_count), std::vector<char>(view_count)});
  pool_.run(tasks.size(), [&](std::size_t t, unsigned worker) {
    const RowTask& task = tasks[t];
    const Level& level = levels_[task.level];
    const std::uint8_t* pixels = pixels_.data() + level.pixels;
    const std::uint8_t* codes = codes_.data() + level.codes;
    std::vector<float>& first = scratch[worker].first;
    std::vector<float>& score = scratch[worker].score;
    std::vector<char>& accept = scratch[worker].accept;
    // The window's side in image pixels, the same for the whole level: at scale 0.5 it is twice
    // WINDOW_SIDE.
    const auto side =
        static_cast<std::int32_t>(static_cast<double>(static_cast<float>(WINDOW_SIDE) / level.scale) + 0.5);
    const std::int32_t columns = (level.width - WINDOW_SIDE) / step_x + 1;
    for (std::int32_t row = task.begin; row < task.end; ++row) {
      const std::int32_t y = row * step_y;
      for (std::int32_t column = 0; column < columns; ++column) {
        const std::int32_t x = column * step_x;
        const std::uint8_t* window = codes +
                                     static_cast<std::size_t>(y) * static_cast<std::size_t>(level.code_width()) +
                                     static_cast<std::size_t>(x);
        // lab_first_groups handles exactly three views. Both branches add the weights in the same
        // order and give the same sums.
        if (view_count == 3) {
          lab_first_groups(level.views.data(), window, first.data());
        } else {
          for (std::size_t v = 0; v < view_count; ++v) first[v] = lab_first_group(level.views[v], window);
        }
        bool any = false;
        // Does not stop at the first acceptance, since one window may become a candidate in
        // several views.
        for (std::size_t v = 0; v < view_count; ++v) {
          accept[v] = lab_score(level.views[v], window, score[v], first[v]);
          any = any || accept[v];
        }
        if (!any) continue;
        // Pixels are addressed with the level's full width, codes with the narrower code width.
        // The gate reads the entire window, so it runs only after a view has accepted.
        if (!window_has_contrast(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(level.width) +
                                     static_cast<std::size_t>(x),
                                 level.width))
          continue;
        const Box box{static_cast<std::int32_t>(static_cast<double>(static_cast<float>(x) / level.scale) + 0.5),
                      static_cast<std::int32_t>(static_cast<double>(static_cast<float>(y) / level.scale) + 0.5), side,
                      side};
        for (std::size_t v = 0; v < view_count; ++v) {
          if (accept[v]) found[t].push_back({v, {box, static_cast<double>(score[v])}});
        }
      }
    }
  });

  std::vector<std::vector<Candidate>> lists(view_count);
  // Follows task order, so each list runs from the largest scale down, then by row and column,
  // whichever task finished first.
  for (const std::vector<Proposal>& proposals : found) {
    for (const Proposal& p : proposals) lists[p.view].push_back(p.candidate);
  }
  // Sized before the parallel part, where each task writes only the element of its own view.
  counts_.views_accepted.resize(view_count);
  counts_.views_kept.resize(view_count);
  pool_.run(view_count, [&](std::size_t v, unsigned) {
    counts_.views_accepted[v] = lists[v].size();
    lists[v] = suppress(std::move(lists[v]), MERGE_OVERLAP);
    counts_.views_kept[v] = lists[v].size();
  });
  return lists;
}

// Judges every box against the full image, not the pyramid. Each input has its own result slot, so
// accepted candidates keep their input order. Ten inputs make three tasks, the last with two
// windows; an empty input makes none.
std::vector<Candidate> Run::run_stage(const MlpStage& stage, const std::vector<Candidate>& input) {
  constexpr std::size_t WINDOWS_PER_TASK = 4;
  std::vector<std::optional<Candidate>> results(input.size());
  pool_.run((input.size() + WINDOWS_PER_TASK - 1) / WINDOWS_PER_TASK, [&](std::size_t t, unsigned worker) {
    std::unique_ptr<WindowScratch>& scratch = window_scratch_[worker];
    // No lock is needed, as the slot belongs to this worker. The scratch is kept for the following
    // stages.
    if (!scratch) scratch = std::make_unique<WindowScratch>();
    const std::size_t end = std::min(input.size(), (t + 1) * WINDOWS_PER_TASK);
    for (std::size_t i = t * WINDOWS_PER_TASK; i < end; ++i)
      results[i] = evaluate(stage, image_, input[i].box, *scratch);
  });
  std::vector<Candidate> accepted;
  for (const std::optional<Candidate>& result : results) {
    if (result) accepted.push_back(*result);
  }
  return accepted;
}

// Passes the candidates through the MLP groups in order. The first group's sources are view
// indices. After each group lists shrinks to a single entry, so a later group can only name source
// 0.
std::vector<Candidate> Run::funnel(std::vector<std::vector<Candidate>> lists) {
  std::vector<Candidate> current;
  for (std::size_t h = 0; h < model_.funnel.size(); ++h) {
    const MlpGroup& group = model_.funnel[h];
    current.clear();
    for (std::int32_t source : group.sources) {
      const std::vector<Candidate>& list = lists[static_cast<std::size_t>(source)];
      current.insert(current.end(), list.begin(), list.end());
    }
    for (std::size_t k = 0; k < group.stages.size(); ++k) {
      // The reference lasts until the next emplace_back, so it must not be kept beyond this
      // iteration.
      StageCounts::Mlp& count = counts_.mlp.emplace_back();
      count.input = current.size();
      current = run_stage(group.stages[k], current);
      count.accepted = current.size();
      // With two groups of two stages, the overlap limits are 0.8, none, 0.8 and 0.3. A group's
      // last stage goes unsuppressed unless it ends the funnel, and kept then equals accepted.
      if (k + 1 < group.stages.size()) {
        current = suppress(std::move(current), MERGE_OVERLAP);
      } else if (h + 1 == model_.funnel.size()) {
        current = suppress(std::move(current), FINAL_OVERLAP);
      }
      count.kept = current.size();
    }
    lists.assign(1, current);
  }
  return current;
}

}  // namespace

// Copies of a Detector share this one model, while each has its own settings.
Detector::Detector(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

// Parses the model once and passes a read error on to the caller as text.
std::expected<Detector, std::string> Detector::create(std::span<const std::uint8_t> model_bytes) {
  std::expected<Model, std::string> model = read_model(model_bytes);
  if (!model) return std::unexpected(std::move(model.error()));
  return Detector(std::make_shared<const Model>(std::move(*model)));
}

bool Detector::set_min_face_size(std::int32_t pixels) {
  if (pixels < MIN_FACE_LOWEST) return false;
  min_face_ = pixels;
  return true;
}

// The negated comparison refuses NaN as well as negative values. A refused value leaves the old
// setting in place, as in the other setters.
bool Detector::set_score_threshold(float threshold) {
  if (!(threshold >= 0.0f)) return false;
  score_threshold_ = threshold;
  return true;
}

// The upper bound makes the scale shrink at every level, which the loop in plan_levels needs to
// end.
bool Detector::set_pyramid_scale_factor(float factor) {
  if (!(factor >= 0.01f && factor <= 0.99f)) return false;
  scale_factor_ = factor;
  return true;
}

// Each axis is taken on its own: (4, 0) stores the x step, keeps the old y step and returns false.
bool Detector::set_window_step(std::int32_t x, std::int32_t y) {
  if (x > 0) step_x_ = x;
  if (y > 0) step_y_ = y;
  return x > 0 && y > 0;
}

// Matters only to the overloads that create their own Workers; a pool handed in keeps its own
// size.
void Detector::set_thread_count(unsigned threads) { threads_ = threads; }

std::vector<Detection> Detector::detect(const GrayImage& image) const {
  StageCounts counts;
  return detect(image, counts);
}

std::vector<Detection> Detector::detect(const GrayImage& image, StageCounts& counts) const {
  Workers workers(threads_);
  return detect(image, counts, workers);
}

std::vector<Detection> Detector::detect(const GrayImage& image, Workers& workers) const {
  StageCounts counts;
  return detect(image, counts, workers);
}

// The other overloads end here. The counts are cleared first, so they are empty, not stale, when
// an unusable image returns no faces.
std::vector<Detection> Detector::detect(const GrayImage& image, StageCounts& counts, Workers& workers) const {
  counts = {};
  if (image.width < 2 || image.height < 2 || image.width > MAX_SIDE || image.height > MAX_SIDE ||
      image.pixels.size() != std::size_t{image.width} * image.height)
    return {};
  Run run(*model_, image, workers, counts);
  const std::vector<Candidate> found = run.funnel(run.views(min_face_, scale_factor_, step_x_, step_y_));
  std::vector<Detection> faces;
  for (const Candidate& c : found) {
    // A cut, not a filter: the list is in suppression order, not by final score.
    if (c.score < score_threshold_) break;
    faces.push_back({c.box.x, c.box.y, c.box.w, c.box.h, c.score});
  }
  return faces;
}

}  // namespace tavimoro::face
