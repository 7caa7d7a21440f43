#pragma once
// The 12-megapixel portrait the application benchmarks open: the shared portrait fixture scaled to
// 3000 x 4000 when TAVIMORO_FIXTURES names it (the detector then has a face to find), a drawn pattern
// otherwise.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tavimoro/image.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/resize.h"

namespace tavimoro::bench {

inline RgbImage app_portrait() {
  RgbImage image;
  if (const char* fixtures = std::getenv("TAVIMORO_FIXTURES"); fixtures != nullptr && *fixtures != '\0') {
    std::ifstream in(std::filesystem::path(fixtures) / "heads" / "obama.jpg", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (auto loaded = load_photo(bytes)) image = resize_triangle(loaded->image, 3000, 4000);
  }
  if (image.pixels.empty()) {
    image = RgbImage(3000, 4000);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::uint8_t* p = image.row(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>((x * 13 + y * 7) & 255);
        p[1] = static_cast<std::uint8_t>((x ^ y) & 255);
        p[2] = static_cast<std::uint8_t>(y * 255 / image.height);
      }
    }
  }
  return image;
}

}  // namespace tavimoro::bench
