#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"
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

// The window's scale is also the interface's: a screen whose work area cannot be read still has its DPI.
TEST(WindowGeometry, ScaleFollowsTheDpiAlsoWithoutAWorkArea) {
  struct Case {
    std::optional<WorkArea> area;
    float dpi;
    float scale;
  };
  const Case cases[] = {{std::nullopt, 192, 2},
                        {WorkArea{0, 0, 0, 1040}, 144, 1.5f},
                        {WorkArea{0, 0, 3840, 2100}, 192, 2},
                        {WorkArea{0, 0, 1920, 1040}, 120, 1.25f},
                        {std::nullopt, 72, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(choose_window_geometry(c.area, c.dpi).scale, c.scale);
  }
}

#ifndef _WIN32
// On X11 the desktop's own scale counts first, then Xft.dpi, then what SDL and the server measure.
// Values come from the environment and the resource database, so a broken one is passed over.
TEST(DisplayScale, X11DpiTakesTheDesktopsSettingFirst) {
  struct Case {
    const char* gdk_scale;
    const char* gdk_dpi_scale;
    std::optional<std::string> xft;
    std::optional<float> sdl;
    std::optional<float> screen;
    std::optional<float> dpi;
  };
  const Case cases[] = {
      {"2", nullptr, "144", 96, 96, 192},
      {nullptr, "1.5", "96", 96, 96, 144},
      {"2", "0.75", std::nullopt, std::nullopt, std::nullopt, 144},
      {nullptr, nullptr, "\t144", 96, 96, 144},
      {nullptr, nullptr, "120.5 ", std::nullopt, std::nullopt, 120.5f},
      {nullptr, nullptr, std::nullopt, 109.3f, 96, 109},
      // Xvfb -dpi 144 on a 1600 px screen: 282 mm, read back as 144.11.
      {nullptr, nullptr, std::nullopt, std::nullopt, 1600 * 25.4f / 282, 144},
      {nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      // Nonsense is passed over, down to what the server measures.
      {"two", "", "144dpi", 0, 96, 96},
      {"-1", "nan", "-144", std::nullopt, 96, 96},
      {"1e9", nullptr, "0", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gdk_scale ? c.gdk_scale : "-") + " " + (c.gdk_dpi_scale ? c.gdk_dpi_scale : "-") + " " +
                 c.xft.value_or("-"));
    EXPECT_EQ(platform::x11_dpi({c.gdk_scale, c.gdk_dpi_scale, c.xft, c.sdl, c.screen}), c.dpi);
  }
}
#endif

}  // namespace
}  // namespace tavimoro
