#pragma once
// SURF-like features of a 40 x 40 window: eight signed and unsigned gradient channels summed over
// the 2 x 2 cells of a patch, L2-normalised.
#include <array>
#include <cstdint>
#include <span>

#include "model.h"

namespace tavimoro::face {

struct Box {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
};

using WindowPixels = std::array<std::uint8_t, WINDOW_SIDE * WINDOW_SIDE>;

// The square box cut from the image (zeros outside it) and resampled to 40 x 40. The box must
// be at least 2 wide; it may lie partly or wholly outside the image.
void extract_window(const std::uint8_t* image, std::int32_t width, std::int32_t height, const Box& box,
                    WindowPixels& window);

class WindowFeatures {
 public:
  // Integral images of the eight gradient channels of this window.
  void compute(const WindowPixels& window);
  // The 32 normalised values of patch `patch` (0-based) into out.
  void patch(std::int32_t patch, std::span<float, PATCH_VALUES> out) const;

 private:
  static constexpr int CHANNELS = 8;
  static constexpr int SIDE = WINDOW_SIDE + 1;  // a zero row and column in front
  // Channel-interleaved: (y * SIDE + x) * CHANNELS + channel.
  std::array<std::int32_t, SIDE * SIDE * CHANNELS> integral_{};
};

}  // namespace tavimoro::face
