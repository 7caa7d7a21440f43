// The photo loader on arbitrary bytes: it must come back, and what it returns must hold together.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tavimoro/photo_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = tavimoro::load_photo({data, size});
  if (!result) {
    if (result.error().text().empty()) std::abort();
    return 0;
  }
  const tavimoro::RgbImage& image = result->image;
  if (image.pixels.size() != std::size_t{image.width} * image.height * 3) std::abort();
  const double pixels = static_cast<double>(image.width) * image.height;
  if (pixels > 40.01e6) std::abort();
  // Only the cap can take a side of a very long panorama below the minimum.
  if (std::min(image.width, image.height) < tavimoro::MIN_PHOTO_SIDE && pixels < 30e6) std::abort();
  if (result->capture_date && result->capture_date->size() != 10) std::abort();
  return 0;
}
