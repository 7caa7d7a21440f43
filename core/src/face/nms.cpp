#include "face/nms.h"

#include <algorithm>

namespace tavimoro::face {

std::vector<Candidate> suppress(std::vector<Candidate> candidates, float threshold) {
  unstable_sort(std::span(candidates), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Candidate> kept;
  std::vector<bool> merged(candidates.size(), false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (merged[i]) continue;
    const Box& k = candidates[i].box;
    Candidate& keep = kept.emplace_back(candidates[i]);
    // Inclusive corners; every value here is a small integer, so only the ratio rounds.
    const auto x1 = static_cast<float>(k.x);
    const auto y1 = static_cast<float>(k.y);
    const auto x2 = static_cast<float>(k.x + k.w - 1);
    const auto y2 = static_cast<float>(k.y + k.h - 1);
    const auto area = static_cast<float>(k.w * k.h);
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      if (merged[j]) continue;
      const Box& b = candidates[j].box;
      const float ix = std::max(x1, static_cast<float>(b.x));
      const float iy = std::max(y1, static_cast<float>(b.y));
      const float iw = std::min(x2, static_cast<float>(b.x + b.w - 1)) - ix + 1.0f;
      const float ih = std::min(y2, static_cast<float>(b.y + b.h - 1)) - iy + 1.0f;
      if (iw <= 0 || ih <= 0) continue;
      const float inter = iw * ih;
      const float ratio = inter / ((area + static_cast<float>(b.w * b.h)) - inter);
      if (ratio > threshold) {
        merged[j] = true;
        keep.score += candidates[j].score;
      }
    }
  }
  return kept;
}

}  // namespace tavimoro::face
