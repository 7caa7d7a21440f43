// Pressing, dragging and releasing the handles in headless frames, with the pointer set on the toolkit's
// input as the window would set it.
#include <gtest/gtest.h>

#include <string>

#include "app/finished.h"
#include "i18n/translations.h"
#include "editor_screen.h"
#include "screens/editor.h"
#include "window/cursors.h"

namespace tavimoro {
namespace {

using testing::EditorFixture;

// A 300 x 240 photo shown at twice its size (the magnification cap), so that every dot lies on a whole
// screen pixel and distances come out exact.
constexpr std::uint32_t WIDTH = 300;
constexpr std::uint32_t HEIGHT = 240;

ImVec2 at(const EditorFixture& editor, float x, float y) {
  const ImVec2 min = editor.photo_area().min;
  return ImVec2(min.x + x, min.y + y);
}

struct DragCase {
  std::string name;
  HeadMarks marks;
  ImVec2 press;  // screen px from the photo area's top-left corner
  ImVec2 move_to;
  DragTarget held;
  HeadMarks after;
};

TEST(EditorDrag, PressPicksMovesAndReleases) {
  const HeadMarks upright{{150, 60}, {150, 180}};  // dots at (300, 120) and (300, 360)
  // clang-format off
  const std::vector<DragCase> cases{
      {"39.9 px from the top dot picks it and the dot jumps to the pointer",
       {{150.05f, 60}, {150.05f, 180}}, {340, 120}, {340, 130}, DragTarget::Top, {{170, 65}, {150.05f, 180}}},
      {"40 px from the top dot picks nothing and moves nothing", upright, {340, 120}, {340, 130}, DragTarget::None,
       upright},
      {"equally near both dots takes the top", {{150, 110}, {150, 130}}, {300, 240}, {200, 100}, DragTarget::Top,
       {{100, 50}, {150, 130}}},
      {"past the left edge", upright, {300, 360}, {-50, 300}, DragTarget::Chin, {{150, 60}, {0, 150}}},
      {"past the right edge", upright, {300, 120}, {700, 100}, DragTarget::Top, {{300, 50}, {150, 180}}},
      {"past the top edge", upright, {300, 120}, {320, -30}, DragTarget::Top, {{160, 0}, {150, 180}}},
      {"past the bottom edge", upright, {300, 360}, {280, 900}, DragTarget::Chin, {{150, 60}, {140, 240}}},
      {"chin onto the top lands 8 px below it", upright, {300, 360}, {300, 120}, DragTarget::Chin,
       {{150, 60}, {150, 68}}},
      {"top onto the chin pushes the chin 8 px below it", upright, {300, 120}, {300, 360}, DragTarget::Top,
       {{150, 180}, {150, 188}}},
      {"chin at the bottom edge pushes the top up", {{150, 236}, {150, 120}}, {300, 240}, {300, 480}, DragTarget::Chin,
       {{150, 232}, {150, 240}}},
      // Past each other the finished photo would turn upside down: the chin stays 8 px below the top.
      {"chin dragged above the top stays 8 px below it", upright, {300, 360}, {300, 20}, DragTarget::Chin,
       {{150, 60}, {150, 68}}},
      {"top dragged far below the chin takes the chin down with it", upright, {300, 120}, {200, 440},
       DragTarget::Top, {{100, 220}, {150, 228}}},
      {"chin dragged above the top at the bottom edge", {{150, 240}, {150, 200}}, {300, 400}, {300, 100},
       DragTarget::Chin, {{150, 232}, {150, 240}}},
  };
  // clang-format on
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture editor;
    editor.open(WIDTH, HEIGHT, c.marks);
    editor.frame();
    ASSERT_EQ(editor.photo_area().width(), 600);
    ASSERT_EQ(editor.photo_area().height(), 480);
    editor.frame(at(editor, c.press.x, c.press.y));
    editor.frame(at(editor, c.press.x, c.press.y), true);
    EXPECT_EQ(editor.state.drag, c.held);
    editor.frame(at(editor, c.move_to.x, c.move_to.y), true);
    const HeadMarks& marks = editor.state.photo->marks;
    EXPECT_FLOAT_EQ(marks.top.x, c.after.top.x);
    EXPECT_FLOAT_EQ(marks.top.y, c.after.top.y);
    EXPECT_FLOAT_EQ(marks.chin.x, c.after.chin.x);
    EXPECT_FLOAT_EQ(marks.chin.y, c.after.chin.y);
    EXPECT_EQ(editor.state.drag, c.held);
    editor.frame(at(editor, c.move_to.x, c.move_to.y), false);
    EXPECT_EQ(editor.state.drag, DragTarget::None);
  }
}

// A dot on the photo's edge is picked from the whole of its circle, also the half beyond the photo,
// with the open hand shown there; the press then drags the dot like one on the photo. The last case is
// a photo as wide as its card: the circle reaches out of the photo's column into the window's margin.
TEST(EditorDrag, ADotOnThePhotosEdgeIsPickedFromOutsideThePhoto) {
  struct EdgeCase {
    std::string name;
    ImVec2 window;
    std::uint32_t width, height;
    float display_scale;
    HeadMarks marks;
    DragTarget held;
    ImVec2 press;  // screen px from the held dot
    ImVec2 move_by;
  };
  const std::vector<EdgeCase> cases{
      {"top dot on the top edge, pressed 20 px above it",
       ImVec2(1240, 820),
       WIDTH,
       HEIGHT,
       1,
       {{150, 0}, {150, 120}},
       DragTarget::Top,
       {0, -20},
       {0, 40}},
      {"chin dot on the bottom edge, pressed 25 px below it",
       ImVec2(1240, 820),
       WIDTH,
       HEIGHT,
       1,
       {{150, 100}, {150, 240}},
       DragTarget::Chin,
       {0, 25},
       {0, -30}},
      {"top dot on the left edge, pressed 24 px left of it",
       ImVec2(1240, 820),
       WIDTH,
       HEIGHT,
       1,
       {{0, 60}, {0, 180}},
       DragTarget::Top,
       {-24, 0},
       {40, 0}},
      {"chin dot on the right edge, pressed 24 px right of it",
       ImVec2(1240, 820),
       WIDTH,
       HEIGHT,
       1,
       {{300, 60}, {300, 180}},
       DragTarget::Chin,
       {24, 0},
       {-40, 0}},
      {"top dot on the left edge of a photo as wide as its card",
       ImVec2(1240, 820),
       4000,
       3000,
       0.4f,
       {{0, 900}, {0, 1900}},
       DragTarget::Top,
       {-26, 0},
       {60, 0}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture editor(c.window);
    editor.open(c.width, c.height, c.marks, c.display_scale);
    editor.frame();
    const auto area = editor.photo_area();
    const float k = area.width() / static_cast<float>(c.width);
    const Point held = c.held == DragTarget::Top ? c.marks.top : c.marks.chin;
    const ImVec2 dot(area.min.x + k * held.x, area.min.y + k * held.y);
    const ImVec2 press(dot.x + c.press.x, dot.y + c.press.y);
    ASSERT_FALSE(press.x >= area.min.x && press.x < area.max.x && press.y >= area.min.y && press.y < area.max.y)
        << "the press lies beyond the photo";
    editor.frame(press);
    EXPECT_TRUE(editor.gui.grab_cursor) << "the open hand over the outer half";
    editor.frame(press, true);
    EXPECT_EQ(editor.state.drag, c.held);
    const ImVec2 to(dot.x + c.move_by.x, dot.y + c.move_by.y);
    editor.frame(to, true);
    const Point moved = c.held == DragTarget::Top ? editor.state.photo->marks.top : editor.state.photo->marks.chin;
    // Within a quarter of a screen pixel: the area's corner is read back from the drawn image.
    EXPECT_NEAR(moved.x, (to.x - area.min.x) / k, 0.25f / k);
    EXPECT_NEAR(moved.y, (to.y - area.min.y) / k, 0.25f / k);
    editor.frame(to, false);
    EXPECT_EQ(editor.state.drag, DragTarget::None);
  }
}

// The buttons above the photo keep their clicks, also within a dot's circle.
TEST(EditorDrag, AButtonWithinADotsCircleKeepsItsClick) {
  EditorFixture editor(ImVec2(1240, 820));
  editor.open(4000, 3000, {{2000, 0}, {2000, 1000}}, 0.4f);
  editor.state.photo->auto_marks = {{2000, 400}, {2000, 1400}};
  editor.frame();
  const auto again = testing::ScreenText().find(tr(Lang::En, TextKey::FindFaceAgain));
  ASSERT_TRUE(again);
  editor.click(again->rect.centre());
  EXPECT_EQ(editor.state.drag, DragTarget::None);
  EXPECT_FLOAT_EQ(editor.state.photo->marks.top.y, 400) << "the button was clicked";
}

TEST(EditorDrag, TheFinishedPhotoFollowsAt110DpiAndSettlesAt300WithFreshFindings) {
  EditorFixture editor;
  editor.open(WIDTH, HEIGHT, {{150, 60}, {150, 180}});
  editor.frame();
  ASSERT_TRUE(editor.state.finished);
  EXPECT_EQ(editor.state.finished->dpi, CHECK_DPI);
  const std::vector<CheckFinding> settled = editor.state.finished->findings;
  ASSERT_FALSE(settled.empty());

  editor.frame(at(editor, 300, 360));
  editor.frame(at(editor, 300, 360), true);
  editor.frame(at(editor, 300, 420), true);  // the chin moves 30 px down the photo
  editor.frame(at(editor, 300, 440), true);
  ASSERT_TRUE(editor.state.finished);
  EXPECT_EQ(editor.state.finished->dpi, PREVIEW_DPI);
  EXPECT_FALSE(editor.state.finished->full_check);
  EXPECT_EQ(editor.state.finished->width, 220u);
  EXPECT_EQ(editor.state.finished->findings, settled) << "the list of the last settled render stays";
  EXPECT_EQ(editor.state.finished->key, render_key(*editor.state.spec, {{150, 60}, {150, 210}}));

  editor.frame(at(editor, 300, 440), false);
  editor.frame(at(editor, 300, 440), false);
  EXPECT_EQ(editor.state.finished->dpi, CHECK_DPI);
  EXPECT_TRUE(editor.state.finished->full_check);
  EXPECT_EQ(editor.state.finished->width, 600u);
  EXPECT_EQ(editor.state.finished->key, render_key(*editor.state.spec, {{150, 60}, {150, 220}}));
}

TEST(EditorDrag, OpenHandOverADotAndWhileHolding) {
  EditorFixture editor;
  editor.open(WIDTH, HEIGHT, {{150, 60}, {150, 180}});
  editor.frame();
  struct Hover {
    const char* what;
    ImVec2 pointer;
    bool down;
    bool hand;
  };
  const Hover steps[] = {
      {"39 px right of the top dot", {339, 120}, false, true},
      {"40 px right of the top dot", {340, 120}, false, false},
      {"on the chin dot", {300, 360}, false, true},
      {"far from both", {100, 440}, false, false},
      {"pressing the chin dot", {300, 360}, true, true},
      {"holding it far from both dots", {100, 20}, true, true},
      {"holding it outside the photo", {-30, 20}, true, false},
      {"released far from both", {100, 20}, false, false},
  };
  for (const Hover& step : steps) {
    editor.frame(at(editor, step.pointer.x, step.pointer.y), step.down);
    EXPECT_EQ(editor.gui.grab_cursor, step.hand) << step.what;
  }
}

TEST(EditorDrag, APressAwayFromTheDotsMovesNothingWhileDragging) {
  EditorFixture editor;
  const HeadMarks marks{{150, 60}, {150, 180}};
  editor.open(WIDTH, HEIGHT, marks);
  editor.frame();
  editor.frame(at(editor, 100, 440));
  editor.frame(at(editor, 100, 440), true);
  for (float y = 440; y > 100; y -= 40) editor.frame(at(editor, 120, y), true);
  editor.frame(at(editor, 120, 100), false);
  EXPECT_EQ(editor.state.drag, DragTarget::None);
  EXPECT_EQ(render_key(*editor.state.spec, editor.state.photo->marks), render_key(*editor.state.spec, marks));
}

TEST(EditorCursor, TheOpenHandIsOurOwnPictureAtEveryScale) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    const CursorImage hand = open_hand_image(scale);
    ASSERT_EQ(hand.width, static_cast<int>(32 * scale));
    ASSERT_EQ(hand.rgba.size(), static_cast<std::size_t>(hand.width * hand.height * 4));
    const auto pixel = [&](int x, int y) { return &hand.rgba[static_cast<std::size_t>((y * hand.width + x) * 4)]; };
    // Transparent around the hand, a white palm under the hot spot, a dark outline at the palm's edge.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(hand.width - 1, hand.height - 1)[3], 0);
    const std::uint8_t* hot = pixel(hand.hot_x, hand.hot_y);
    EXPECT_EQ(hot[3], 255);
    EXPECT_EQ(hot[0], 255);
    int dark_opaque = 0;
    int white_opaque = 0;
    for (int i = 0; i < hand.width * hand.height; ++i) {
      const std::uint8_t* p = &hand.rgba[static_cast<std::size_t>(i * 4)];
      if (p[3] == 255 && p[0] == 0) ++dark_opaque;
      if (p[3] == 255 && p[0] == 255) ++white_opaque;
    }
    // The outline grows with the scale, so it is as bold as at 1x rather than a thin line around a big hand.
    EXPECT_GT(dark_opaque, 40 * scale * scale);
    EXPECT_GT(white_opaque, 150 * scale * scale);
    // Fingers: a row across them meets dark and white by turns, four fingers' worth.
    const int row = static_cast<int>(std::lround(11 * scale));
    int white_runs = 0;
    bool in_white = false;
    for (int x = 0; x < hand.width; ++x) {
      const bool white = pixel(x, row)[3] == 255 && pixel(x, row)[0] > 200;
      if (white && !in_white) ++white_runs;
      in_white = white;
    }
    EXPECT_EQ(white_runs, 4);
  }
}

}  // namespace
}  // namespace tavimoro
