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
// when a group of ten ends below its threshold ("less than": a tie survives).
inline bool lab_score(const LabView& view, const std::uint8_t* window, float& score) {
  const LabStage& stage = *view.stage;
  const float* weights = stage.weights.data();
  float s = 0.0f;
  const std::size_t n = stage.size();
  for (std::size_t i = 0; i < n; i += LAB_GROUP) {
    for (std::size_t k = i; k < i + LAB_GROUP; ++k) s += weights[k * LAB_CODES + window[view.offsets[k]]];
    if (s < stage.thresholds[i + LAB_GROUP - 1]) return false;
  }
  score = s;
  return true;
}

// The contrast gate: the window's standard deviation, rounded to float from this exact double
// expression, must exceed 10.
bool window_has_contrast(const std::uint8_t* level, std::int32_t stride);

}  // namespace tavimoro::face
