#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "window/window_geometry.h"

namespace tavimoro {
namespace {

TEST(WindowGeometry, OpensCentredOnLargeScreensAndMaximizedOnSmallOnes) {
  struct Case {
    std::optional<WorkArea> area;
    float dpi;
    float width, height, min_width, min_height;
    std::optional<WindowPosition> position;
    std::string log_text;
  };
  const std::optional<WindowPosition> centred;
  const Case cases[] = {
      {WorkArea{0, 0, 1920, 1040}, 96, 1240, 820, 720, 520, centred, ""},
      {WorkArea{0, 0, 1920, 1040}, 144, 1264, 1040 / 1.5f - 48, 720, 520, WindowPosition{8, 8},
       "small work area 1280x693.3333: opening maximized"},
      // The origin is scaled too: a task bar on the left or top of the screen.
      {WorkArea{120, 60, 2040, 1100}, 144, 1264, 1040 / 1.5f - 48, 720, 520, WindowPosition{88, 48},
       "small work area 1280x693.3333: opening maximized"},
      {WorkArea{0, 0, 1366, 728}, 96, 1350, 680, 720, 520, WindowPosition{8, 8},
       "small work area 1366x728: opening maximized"},
      {WorkArea{0, 0, 640, 480}, 96, 640, 480, 640, 480, WindowPosition{8, 8},
       "small work area 640x480: opening maximized"},
      // Below 96 dpi the scale stays 1.
      {WorkArea{0, 0, 1920, 1040}, 72, 1240, 820, 720, 520, centred, ""},
      {WorkArea{0, 0, 1024, 768}, 72, 1008, 720, 720, 520, WindowPosition{8, 8},
       "small work area 1024x768: opening maximized"},
      // Unreadable or empty work areas take the default.
      {std::nullopt, 96, 1240, 820, 720, 520, centred, ""},
      {WorkArea{0, 0, 0, 1040}, 96, 1240, 820, 720, 520, centred, ""},
      {WorkArea{100, 100, 1920, 100}, 96, 1240, 820, 720, 520, centred, ""},
      {WorkArea{500, 0, 400, 1040}, 96, 1240, 820, 720, 520, centred, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area ? std::to_string(c.area->left) + "," + std::to_string(c.area->top) + "-" +
                              std::to_string(c.area->right) + "," + std::to_string(c.area->bottom) + " at " +
                              std::to_string(c.dpi)
                        : "no work area");
    const WindowGeometry g = choose_window_geometry(c.area, c.dpi);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.min_width, c.min_width);
    EXPECT_EQ(g.min_height, c.min_height);
    EXPECT_EQ(g.maximized, c.position.has_value());
    EXPECT_EQ(g.centered, !c.position.has_value());
    ASSERT_EQ(g.position.has_value(), c.position.has_value());
    if (c.position) {
      EXPECT_EQ(g.position->x, c.position->x);
      EXPECT_EQ(g.position->y, c.position->y);
    }
    EXPECT_EQ(g.log_text, c.log_text);
  }
  EXPECT_EQ(choose_window_geometry(WorkArea{0, 0, 1920, 1040}, 144).scale, 1.5f);
  EXPECT_NEAR(1040 / 1.5f - 48, 645.33f, 0.005f);
}

}  // namespace
}  // namespace tavimoro
