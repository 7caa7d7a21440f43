#pragma once
// The LAB stage: 8-bit local binary codes of 3 x 3 block sums, and the boosted classifiers over them.
#include <cstdint>
#include <span>
#include <vector>

#include "model.h"

namespace tavimoro::face {

// Codes of rows [row_begin, row_end) of a width x height level; the code map is (width - 8) wide.
// block_sums is scratch, grown as needed and kept by the caller so that it is allocated once.
void lab_codes(const std::uint8_t* level, std::int32_t width, std::int32_t row_begin, std::int32_t row_end,
               std::uint8_t* codes, std::vector<std::uint16_t>& block_sums);

// A LAB classifier with its offsets resolved against the stride of one code map.
struct LabView {
  const LabStage* stage = nullptr;
  std::span<const std::int32_t> offsets;  // offset_y * stride + offset_x, one per base classifier
};

// The sequential single-precision score of the window whose top-left code is at `window`, or false
// when a group of ten ends below its threshold ("less than": a tie survives). `first` is the sum
// of the first group, which callers add up for several views at once.
inline bool lab_score(const LabView& view, const std::uint8_t* window, float& score, float first) {
  const LabStage& stage = *view.stage;
  const float* weights = stage.weights.data();
  float s = first;
  const std::size_t n = stage.size();
  for (std::size_t i = 0; i < n; i += LAB_GROUP) {
    if (i > 0) {
      for (std::size_t k = i; k < i + LAB_GROUP; ++k) s += weights[k * LAB_CODES + window[view.offsets[k]]];
    }
    if (s < stage.thresholds[i + LAB_GROUP - 1]) return false;
  }
  score = s;
  return true;
}

// The first group's sum of one view.
inline float lab_first_group(const LabView& view, const std::uint8_t* window) {
  const float* weights = view.stage->weights.data();
  float s = 0.0f;
  for (std::size_t k = 0; k < LAB_GROUP; ++k) s += weights[k * LAB_CODES + window[view.offsets[k]]];
  return s;
}

// The first groups of three views at once: every window needs them, and three independent sums
// keep the adder busy where one sum waits on each addition.
inline void lab_first_groups(const LabView* views, const std::uint8_t* window, float* sums) {
  const float* w0 = views[0].stage->weights.data();
  const float* w1 = views[1].stage->weights.data();
  const float* w2 = views[2].stage->weights.data();
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
  for (std::size_t k = 0; k < LAB_GROUP; ++k) {
    s0 += w0[k * LAB_CODES + window[views[0].offsets[k]]];
    s1 += w1[k * LAB_CODES + window[views[1].offsets[k]]];
    s2 += w2[k * LAB_CODES + window[views[2].offsets[k]]];
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
}

// The contrast gate: the window's standard deviation, rounded to float from this exact double
// expression, must exceed 10.
bool window_has_contrast(const std::uint8_t* level, std::int32_t stride);

}  // namespace tavimoro::face
