#pragma once
// Where the size guides lie over the finished photo.
#include <cstdint>
#include <vector>

#include "tavimoro/specs.h"

namespace tavimoro {

// The size guides over the finished photo, in the order they are drawn. Lengths are millimetres down
// from the photo's top edge; a line has top_mm == bottom_mm.
enum class GuideKind : std::uint8_t { HeadBand, CrownLine, ChinLine, EyeBox, CentreLine };
struct Guide {
  GuideKind kind;
  float top_mm = 0;
  float bottom_mm = 0;
};
std::vector<Guide> size_guides(const PhotoSpec& spec);

// Where m millimetres below the top edge lie on a finished photo `pixel_height` px tall that was
// rendered at `dpi` and is shown `shown_height` px tall, measured from its top.
float guide_offset(float mm, float dpi, float pixel_height, float shown_height);

}  // namespace tavimoro
