#pragma once
// The first size and place of the window, chosen from the screen's work area; not remembered between runs.
#include <optional>
#include <string>

namespace tavimoro {

// The screen minus the task bar, in physical pixels; right and bottom are exclusive.
struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct WindowPosition {
  float x = 0;
  float y = 0;
};

// Sizes and the position in logical points; multiply by scale for physical pixels.
struct WindowGeometry {
  float scale = 1;
  float width = 1240;
  float height = 820;
  float min_width = 720;
  float min_height = 520;
  std::optional<WindowPosition> position;  // the outer top-left corner; none when centred
  bool maximized = false;
  bool centered = true;
  // "small work area …" for the log when the window opens maximized, else empty.
  std::string log_text;
};

inline constexpr float DEFAULT_DPI = 96;

// A missing or empty work area gives the default geometry: 1240 x 820, centred.
WindowGeometry choose_window_geometry(std::optional<WorkArea> work_area, float dpi);

}  // namespace tavimoro
