#pragma once
// The camera-sized portrait the output benchmarks export, with handles on its drawn head, and the
// sheet caption they print.
#include <algorithm>
#include <cstdint>

#include "tavimoro/geom.h"
#include "tavimoro/image.h"

namespace tavimoro::bench {

inline constexpr const char* CAPTION = "Print at 100% (Actual size). The top line must measure exactly 1 inch.";

// Smooth shading with mild sensor noise.
inline RgbImage make_photo(std::uint32_t w, std::uint32_t h, int noise) {
  RgbImage image(w, h);
  std::uint32_t seed = 99;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const int n = static_cast<int>(seed >> 24) % (2 * noise + 1) - noise;
        const int v = 80 + static_cast<int>((x / 9 + y / 13 + 30 * c) % 140) + n;
        image.row(y)[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
  return image;
}

inline const RgbImage& camera_photo() {
  static const RgbImage photo = make_photo(3000, 4000, 6);
  return photo;
}

inline constexpr HeadMarks CAMERA_MARKS{{1500, 900}, {1510, 2100}};

}  // namespace tavimoro::bench
