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
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/actions.h"
#include "editor_screen.h"
#include "screens/editor.h"
#include "tavimoro/jpeg.h"
#include "window/fonts.h"

namespace tavimoro {
namespace {

using testing::DrawnRect;
using testing::EditorFixture;
using testing::find_image;
using testing::ScreenText;

const ImVec2 DISPLAY_POINTS(1240, 820);
float tolerance(float scale) { return scale == 2 ? 2.0f : 3.5f; }

enum class Scene : std::uint8_t { Start, Editor, SettingsMenu, InfoWindows };

const char* name_of(Scene scene) {
  switch (scene) {
    case Scene::Start: return "start screen";
    case Scene::Editor: return "editor with a photo";
    case Scene::SettingsMenu: return "settings menu open";
    case Scene::InfoWindows: return "the three information windows";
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
    layout.windows[window->Name] =
        DrawnRect{window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y)};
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
                                       << std::dec << ") at " << one.pens[worst_at].at.x << ","
                                       << one.pens[worst_at].at.y << " at 1x, " << scaled.pens[worst_at].at.x / scale
                                       << "," << scaled.pens[worst_at].at.y / scale << " divided";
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

// The pictures are drawn from textures at least as large as they are on screen, at every scale: the
// display copy of a camera photo in a window filling a 4K screen (1920 x 1040 points at 200 %), and
// the finished photo at the card's largest, for a square document and a tall one. At 1x neither is
// enlarged; a copy or a render sized for 1x is enlarged up to 1.4 times at 2x.
TEST(ScaledImages, AreDrawnFromTexturesAtLeastTheirSizeOnScreen) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tavimoro-scaled-images.jpg";
  {
    RgbImage photo(2400, 3200);
    for (std::uint32_t y = 0; y < photo.height; ++y) {
      for (std::uint32_t x = 0; x < photo.width; ++x) {
        std::uint8_t* p = photo.row(y) + std::size_t{x} * 3;
        p[0] = static_cast<std::uint8_t>(x * 255 / photo.width);
        p[1] = static_cast<std::uint8_t>(y * 255 / photo.height);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
      }
    }
    const auto bytes = encode_jpeg(photo, 80);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const auto covers = [](const Texture& texture, const DrawnRect& shown) {
    return static_cast<float>(texture.width()) >= shown.width() &&
           static_cast<float>(texture.height()) >= shown.height();
  };
  std::map<std::string, std::vector<CheckFinding>> at_one;
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("at " + std::to_string(scale));
    EditorFixture editor(ImVec2(1920 * scale, 1040 * scale), scale);
    open_photo(editor.state, editor.gui, file);
    ASSERT_TRUE(editor.state.pending);
    editor.state.pending->wait();
    settle(editor);
    ASSERT_TRUE(editor.state.photo) << "the photo did not open";
    const DrawnRect photo = editor.photo_area();
    const Texture& copy = editor.state.photo->texture;
    EXPECT_TRUE(covers(copy, photo)) << "display copy " << copy.width() << "x" << copy.height() << ", shown "
                                     << photo.width() << "x" << photo.height();
    EXPECT_GT(photo.height(), 800 * scale) << "the photo fills the window's height (at 2x more than 1600 px)";

    for (const char* id : {"us-passport", "uk-passport"}) {
      SCOPED_TRACE(id);
      editor.state.spec = spec_by_id(id);
      ASSERT_NE(editor.state.spec, nullptr);
      settle(editor);
      const auto finished = editor.finished_image();
      ASSERT_TRUE(finished);
      const Texture& render = editor.state.result_texture;
      EXPECT_TRUE(covers(render, *finished)) << "render " << render.width() << "x" << render.height() << ", shown "
                                             << finished->width() << "x" << finished->height();
      EXPECT_GE(finished->height(), FINISHED_MAX_HEIGHT * scale - 1) << "the card at its largest";
      // The checks look at the same render whatever the screen.
      ASSERT_TRUE(editor.state.finished->full_check);
      if (scale == 1) at_one[id] = editor.state.finished->findings;
      EXPECT_EQ(editor.state.finished->findings, at_one[id]);
    }
    if (scale != 1) continue;
    // Moved to a screen at 200 %: the finished photo is rendered again for it, and so is the copy.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920 * 2, 1040 * 2);
    rescale_interface(*io.Fonts, editor.headless.fonts, 2);
    settle(editor);
    const auto finished = editor.finished_image();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(covers(editor.state.result_texture, *finished))
        << "after a rescale, render " << editor.state.result_texture.width() << " wide, shown " << finished->width();
    EXPECT_TRUE(covers(editor.state.photo->texture, editor.photo_area()))
        << "after a rescale, display copy " << editor.state.photo->texture.height() << " tall, shown "
        << editor.photo_area().height();
  }
  std::filesystem::remove(file);
}

std::string test_name(const ::testing::TestParamInfo<Scene>& info) {
  switch (info.param) {
    case Scene::Start: return "StartScreen";
    case Scene::Editor: return "EditorWithAPhoto";
    case Scene::SettingsMenu: return "SettingsMenuOpen";
    case Scene::InfoWindows: return "InformationWindows";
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
