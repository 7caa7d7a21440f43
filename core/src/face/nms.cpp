/*
 * Merges overlapping detections greedily. Candidates are sorted by descending score, and each one
 * not yet merged is kept and absorbs the later ones that overlap it enough. A merged box absorbs
 * nothing itself, so overlap does not spread through chains.
 */
#include "face/nms.h"

#include <algorithm>

namespace tavimoro::face {

std::vector<Candidate> suppress(std::vector<Candidate> candidates, float threshold) {
  unstable_sort(std::span(candidates), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // Inclusive corners and areas as floats; every value here is a small integer, so only the ratio
  // rounds.
  struct Corners {
    float x1, y1, x2, y2, area;
  };
  std::vector<Corners> corners;
  corners.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    const Box& b = c.box;
    corners.push_back({static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.x + b.w - 1),
                       static_cast<float>(b.y + b.h - 1), static_cast<float>(b.w * b.h)});
  }
  std::vector<Candidate> kept;
  std::vector<char> merged(candidates.size(), 0);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (merged[i]) continue;
    const Corners k = corners[i];
    Candidate& keep = kept.emplace_back(candidates[i]);
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      if (merged[j]) continue;
      const Corners& b = corners[j];
      const float ix = std::max(k.x1, b.x1);
      const float iy = std::max(k.y1, b.y1);
      // The + 1 is due to inclusive corners: spans 0..9 and 5..14 share 9 - 5 + 1 = 5 columns.
      const float iw = std::min(k.x2, b.x2) - ix + 1.0f;
      const float ih = std::min(k.y2, b.y2) - iy + 1.0f;
      if (iw <= 0 || ih <= 0) continue;
      const float inter = iw * ih;
      const float ratio = inter / ((k.area + b.area) - inter);
      // A ratio equal to the threshold keeps both boxes. The summed score never affects the order,
      // which was fixed by the sort.
      if (ratio > threshold) {
        merged[j] = 1;
        keep.score += candidates[j].score;
      }
    }
  }
  return kept;
}

}  // namespace tavimoro::face
