// The interface in points: at 150 % and 200 % every window, text and image lies where it lies at 100 %,
// times the scale. A size that skips the scale (a pixel constant, a font baked at 1x, the toolkit's
// style left unscaled) moves something by a part of that size.
//
// Divided by the scale, a place may still differ by a few points of rounding: the toolkit rounds every
// text's width up to a whole pixel, and the photos are sized in whole pixels, so at 1x a button
// right-aligned after two labels carries up to two pixels that the finer pixels of 2x do not. At 1.5x
// lines are 22.5 px tall and the toolkit floors each item's bottom, so a stack of a dozen items (the
// settings menu) comes out up to four pixels shorter. A size left at 1x moves things by far more: the
// card's padding missed once made the photo eight points taller at 2x.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor_screen.h"
#include "window/fonts.h"

namespace tavimoro {
namespace {

using testing::DrawnRect;
using testing::EditorFixture;
using testing::ScreenText;
using testing::find_image;

const ImVec2 DISPLAY_POINTS(1240, 820);
float tolerance(float scale) { return scale == 2 ? 2.0f : 3.5f; }

enum class Scene : std::uint8_t { Start, Editor, SettingsMenu, InfoWindows };

const char* name_of(Scene scene) {
  switch (scene) {
    case Scene::Start:
      return "start screen";
    case Scene::Editor:
      return "editor with a photo";
    case Scene::SettingsMenu:
      return "settings menu open";
    case Scene::InfoWindows:
      return "the three information windows";
  }
  return "";
}

// What a person sees of the layout, in pixels of the frame.
struct Layout {
  std::map<std::string, DrawnRect> windows;  // every window drawn, child windows and popups too
  std::map<std::string, DrawnRect> images;
  std::vector<ScreenText::Pen> pens;  // every glyph's pen, in drawing order
};

Layout measure(const EditorFixture& editor) {
  Layout layout;
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (!window->WasActive || window->Hidden) continue;
    if (std::string_view(window->Name).starts_with("Debug##")) continue;  // the toolkit's own fallback
    layout.windows[window->Name] = DrawnRect{window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y)};
  }
  const auto image = [&](const char* what, TextureId id) {
    if (id == 0) return;
    if (const auto rect = find_image(id)) layout.images[what] = *rect;
  };
  if (editor.state.icon) image("icon", editor.state.icon->id());
  if (editor.state.photo) image("photo", editor.state.photo->texture.id());
  image("finished photo", editor.state.result_texture.id());
  layout.pens = ScreenText().pens();
  return layout;
}

void settle(EditorFixture& editor) {
  for (int i = 0; i < 8; ++i) editor.frame();
}

// The scene at `scale`; with `start`, first shown at that scale and then moved to `scale`, as when the
// window goes to another monitor.
Layout lay_out(Scene scene, float scale, std::optional<float> start = std::nullopt) {
  const float first = start.value_or(scale);
  EditorFixture editor(ImVec2(DISPLAY_POINTS.x * first, DISPLAY_POINTS.y * first), first);
  if (scene == Scene::Editor) editor.open(1200, 1600, {{600, 420}, {600, 1050}});
  if (scene == Scene::InfoWindows) {
    editor.state.show_tips = true;
    editor.state.show_about = true;
    editor.state.show_licenses = true;
  }
  settle(editor);
  if (scene == Scene::SettingsMenu) {
    const auto settings = ScreenText().find("Settings");
    if (!settings) return {};
    editor.click(settings->rect.centre());
    settle(editor);
    if (!ScreenText().find("Language")) return {};  // the menu did not open
  }
  if (start) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(DISPLAY_POINTS.x * scale, DISPLAY_POINTS.y * scale);
    rescale_interface(*io.Fonts, editor.headless.fonts, scale);
    settle(editor);
  }
  return measure(editor);
}

// The worst distance, in points, between a rectangle at 1x and one at `scale` divided by it.
float rect_error(const DrawnRect& one, const DrawnRect& scaled, float scale) {
  return std::max({std::abs(scaled.min.x / scale - one.min.x), std::abs(scaled.min.y / scale - one.min.y),
                   std::abs(scaled.max.x / scale - one.max.x), std::abs(scaled.max.y / scale - one.max.y)});
}

void expect_same_rects(const std::map<std::string, DrawnRect>& one, const std::map<std::string, DrawnRect>& scaled,
                       float scale, const char* what, float tolerance) {
  ASSERT_EQ(one.size(), scaled.size()) << what;
  for (const auto& [name, rect] : one) {
    const auto found = scaled.find(name);
    ASSERT_NE(found, scaled.end()) << what << " " << name;
    EXPECT_LE(rect_error(rect, found->second, scale), tolerance)
        << what << " " << name << ": " << rect.min.x << "," << rect.min.y << " " << rect.max.x << "," << rect.max.y
        << " at 1x; " << found->second.min.x / scale << "," << found->second.min.y / scale << " "
        << found->second.max.x / scale << "," << found->second.max.y / scale << " divided";
  }
}

class ScaledLayout : public ::testing::TestWithParam<Scene> {};

TEST_P(ScaledLayout, IsTheLayoutAtOneTimesTimesTheScale) {
  const Scene scene = GetParam();
  const Layout one = lay_out(scene, 1);
  ASSERT_FALSE(one.pens.empty()) << name_of(scene);
  if (scene == Scene::Editor) {
    ASSERT_EQ(one.images.count("finished photo"), 1u);
  }
  for (const float scale : {1.5f, 2.0f}) {
    SCOPED_TRACE(std::string(name_of(scene)) + " at " + std::to_string(scale));
    const Layout scaled = lay_out(scene, scale);
    expect_same_rects(one.windows, scaled.windows, scale, "window", tolerance(scale));
    expect_same_rects(one.images, scaled.images, scale, "image", tolerance(scale));
    ASSERT_EQ(one.pens.size(), scaled.pens.size()) << "the same characters on screen";
    float worst = 0;  // in points
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < one.pens.size(); ++i) {
      ASSERT_EQ(one.pens[i].codepoint, scaled.pens[i].codepoint) << "character " << i;
      const float error = std::max(std::abs(scaled.pens[i].at.x / scale - one.pens[i].at.x),
                                   std::abs(scaled.pens[i].at.y / scale - one.pens[i].at.y));
      if (error > worst) {
        worst = error;
        worst_at = i;
      }
    }
    EXPECT_LE(worst, tolerance(scale)) << "character " << worst_at << " (U+" << std::hex << one.pens[worst_at].codepoint
                           << std::dec << ") at " << one.pens[worst_at].at.x << "," << one.pens[worst_at].at.y
                           << " at 1x, " << scaled.pens[worst_at].at.x / scale << ","
                           << scaled.pens[worst_at].at.y / scale << " divided";
  }
}

// Moved to a monitor of another scale, the running program looks as if it had started there: the fonts
// are baked anew, the style follows, and the information windows keep their size and place in points,
// up to the rounding of the old pixels (two points: a window that fits its height takes one frame's
// height from the old frame's content).
// (Not the open menu: a click elsewhere, such as on another monitor, closes it.)
class RescaledLayout : public ::testing::TestWithParam<Scene> {};

TEST_P(RescaledLayout, FollowsANewScaleWhileRunning) {
  const Scene scene = GetParam();
  struct Move {
    float from;
    float to;
  };
  for (const Move move : {Move{1, 2}, Move{2, 1.5f}, Move{1.5f, 1}}) {
    SCOPED_TRACE(std::string(name_of(scene)) + " from " + std::to_string(move.from) + " to " + std::to_string(move.to));
    const Layout fresh = lay_out(scene, move.to);
    const Layout moved = lay_out(scene, move.to, move.from);
    const float rounding = 2 * move.to;
    expect_same_rects(fresh.windows, moved.windows, 1, "window", rounding);
    expect_same_rects(fresh.images, moved.images, 1, "image", rounding);
    ASSERT_EQ(fresh.pens.size(), moved.pens.size());
    for (std::size_t i = 0; i < fresh.pens.size(); ++i) {
      ASSERT_EQ(fresh.pens[i].codepoint, moved.pens[i].codepoint) << "character " << i;
      ASSERT_NEAR(fresh.pens[i].at.x, moved.pens[i].at.x, rounding) << "character " << i;
      ASSERT_NEAR(fresh.pens[i].at.y, moved.pens[i].at.y, rounding) << "character " << i;
    }
  }
}

std::string test_name(const ::testing::TestParamInfo<Scene>& info) {
  switch (info.param) {
    case Scene::Start:
      return "StartScreen";
    case Scene::Editor:
      return "EditorWithAPhoto";
    case Scene::SettingsMenu:
      return "SettingsMenuOpen";
    case Scene::InfoWindows:
      return "InformationWindows";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledLayout,
                         ::testing::Values(Scene::Start, Scene::Editor, Scene::SettingsMenu, Scene::InfoWindows),
                         test_name);
INSTANTIATE_TEST_SUITE_P(Screens, RescaledLayout, ::testing::Values(Scene::Start, Scene::Editor, Scene::InfoWindows),
                         test_name);

}  // namespace
}  // namespace tavimoro
