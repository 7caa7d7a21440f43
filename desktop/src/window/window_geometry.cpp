#include "window/window_geometry.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tavimoro {
namespace {

// The shortest text that reads back as the same float: 1152, not 1152.0; 693.3333 for a fraction.
std::string shortest(float value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

}  // namespace

WindowGeometry choose_window_geometry(std::optional<WorkArea> work_area, float dpi) {
  WindowGeometry geometry;
  const float scale = dpi >= DEFAULT_DPI ? dpi / DEFAULT_DPI : 1.0f;
  // Without a work area the window takes the default size, still in points of the screen's scale.
  geometry.scale = scale;
  if (!work_area || work_area->right <= work_area->left || work_area->bottom <= work_area->top) return geometry;
  const float work_width = static_cast<float>(work_area->right - work_area->left) / scale;
  const float work_height = static_cast<float>(work_area->bottom - work_area->top) / scale;
  if (work_width >= 1280 && work_height >= 880) return geometry;

  geometry.width = std::max(work_width - 16, 640.0f);
  geometry.height = std::max(work_height - 48, 480.0f);
  geometry.min_width = std::min(geometry.width, 720.0f);
  geometry.min_height = std::min(geometry.height, 520.0f);
  geometry.position =
      WindowPosition{static_cast<float>(work_area->left) / scale + 8, static_cast<float>(work_area->top) / scale + 8};
  geometry.maximized = true;
  geometry.centered = false;
  geometry.log_text = "small work area " + shortest(work_width) + "x" + shortest(work_height) + ": opening maximized";
  return geometry;
}

}  // namespace tavimoro
