#pragma once
// The loader's own large images.
#include <cstdint>

#include "tavimoro/image.h"

namespace tavimoro {

// An RGB image of the given size. A photo's pixels are tens of megabytes that are written once from
// end to end, so the system is asked to back them with huge pages where it can: first touching them
// otherwise costs a page fault every 4 KiB, a good part of a decode's time. Only a hint; the image is
// the same either way.
RgbImage new_photo_image(std::uint32_t width, std::uint32_t height);

}  // namespace tavimoro
