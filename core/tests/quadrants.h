#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "photo_load_fixtures.h"

namespace tavimoro::fixtures {

// Expects the image's quadrant centres to hold the given colours (top-left, top-right, bottom-left,
// bottom-right), each channel within the tolerance.
inline void expect_quadrants(const RgbImage& image, const std::array<Rgb, 4>& colours, int tolerance,
                             const std::string& what) {
  const std::uint32_t xs[] = {image.width / 4, image.width * 3 / 4};
  const std::uint32_t ys[] = {image.height / 4, image.height * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    const Rgb got = pixel(image, xs[q % 2], ys[q / 2]);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[c], colours[q][c], tolerance) << what << ", quadrant " << q << ", channel " << c;
    }
  }
}

}  // namespace tavimoro::fixtures
