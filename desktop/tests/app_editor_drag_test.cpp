// Pressing, dragging and releasing the handles in headless frames, with the pointer set on the toolkit's
// input as the window would set it.
#include <gtest/gtest.h>

#include <string>

#include "app/finished.h"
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
      {"chin above the top stays there", upright, {300, 360}, {300, 100}, DragTarget::Chin, {{150, 60}, {150, 50}}},
  };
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

TEST(EditorCursor, TheOpenHandIsOurOwnPicture) {
  const CursorImage hand = open_hand_image();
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
  EXPECT_GT(dark_opaque, 40);
  EXPECT_GT(white_opaque, 150);
  // Fingers: a row across them meets dark and white by turns, four fingers' worth.
  int white_runs = 0;
  bool in_white = false;
  for (int x = 0; x < hand.width; ++x) {
    const bool white = pixel(x, 11)[3] == 255 && pixel(x, 11)[0] > 200;
    if (white && !in_white) ++white_runs;
    in_white = white;
  }
  EXPECT_EQ(white_runs, 4);
}

}  // namespace
}  // namespace tavimoro
