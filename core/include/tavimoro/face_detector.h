#pragma once
// The frontal face detector: a funnel of LAB boosted classifiers over an image pyramid, then
// SURF-feature MLPs that refine and re-score the surviving windows.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tavimoro/image.h"
#include "tavimoro/workers.h"

namespace tavimoro::face {

struct Model;

// One face in pixels of the image given to detect: a square that may start left of or above the
// image, and the sum of the final scores of the windows merged into it.
struct Detection {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  double score = 0;
};

// How many windows each step let through, for diagnosing a detection.
struct StageCounts {
  std::size_t levels = 0;                   // pyramid levels
  std::vector<std::size_t> views_accepted;  // per LAB view, over all levels
  std::vector<std::size_t> views_kept;      // per LAB view, after its suppression
  struct Mlp {
    std::size_t input = 0;  // including windows dropped because their box left the image
    std::size_t accepted = 0;
    std::size_t kept = 0;  // after the suppression that follows the stage, if any
  };
  std::vector<Mlp> mlp;  // in the order the stages run
};

// Before any setter: minimum face 20, score threshold 3.85, scale factor 0.8, step 4 x 4.
// detect is const and keeps no state between calls, so one detector may serve several threads.
class Detector {
 public:
  // The smallest face the model can find: its window size.
  static constexpr std::int32_t MIN_FACE_LOWEST = 20;

  // Reads and checks the model; the bytes need not outlive the call.
  static std::expected<Detector, std::string> create(std::span<const std::uint8_t> model_bytes);

  // Each setter returns false and keeps the old value when the value is out of range.
  bool set_min_face_size(std::int32_t pixels);  // at least 20; the largest scale is 40 / pixels
  bool set_score_threshold(float threshold);    // at least 0; the final cut
  bool set_pyramid_scale_factor(float factor);  // 0.01 to 0.99; ratio between pyramid levels
  // Window spacing on every level, in level pixels; each axis is taken when it is positive.
  bool set_window_step(std::int32_t x, std::int32_t y);
  // The threads of a detect that is given no Workers: 0 picks default_worker_count(). The answer does
  // not depend on it.
  void set_thread_count(unsigned threads);

  // Faces in the detector's own order. An image smaller than 2 x 2, or whose pixel buffer does not
  // match its size, has none.
  std::vector<Detection> detect(const GrayImage& image) const;
  std::vector<Detection> detect(const GrayImage& image, StageCounts& counts) const;
  // The same on the given threads.
  std::vector<Detection> detect(const GrayImage& image, Workers& workers) const;
  std::vector<Detection> detect(const GrayImage& image, StageCounts& counts, Workers& workers) const;

 private:
  explicit Detector(std::shared_ptr<const Model> model);

  std::shared_ptr<const Model> model_;
  std::int32_t min_face_ = MIN_FACE_LOWEST;
  float score_threshold_ = 3.85f;
  float scale_factor_ = 0.8f;
  std::int32_t step_x_ = 4;
  std::int32_t step_y_ = 4;
  unsigned threads_ = 0;
};

}  // namespace tavimoro::face
