// What the editor shows and where: the columns, the photo area, the handles with their labels, the crop
// outline, the finished photo with its size guides, and the two buttons of the photo card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/finished.h"
#include "editor_screen.h"
#include "i18n/translations.h"
#include "screens/editor.h"

namespace tavimoro {
namespace {

using testing::EditorFixture;
using testing::ScreenText;

const PhotoSpec& spec(std::string_view id) { return *spec_by_id(id); }

TEST(EditorLayout, RightColumnIs42PercentBetween360And520) {
  EXPECT_FLOAT_EQ(right_column_width(700), 360);
  EXPECT_FLOAT_EQ(right_column_width(1000), 420);
  EXPECT_FLOAT_EQ(right_column_width(1300), 520);
}

TEST(EditorLayout, PhotoMagnification) {
  struct Case {
    float tw, th, aw, ah, o;
  };
  const Case cases[] = {
      {1600, 1200, 700, 900, 0.4375f},    // the width decides: 700 x 525
      {1200, 1600, 700, 900, 0.5575f},    // the height decides: (900 - 8) / 1600
      {1600, 1200, 700, 100, 0.2f},       // never less than 240 px of height to work with
      {300, 240, 1000, 1000, 2.0f},       // a small photo at most twice its size
      {300, 240, 450, 1000, 1.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(photo_magnification(c.tw, c.th, c.aw, c.ah), c.o) << c.tw << "x" << c.th << " in " << c.aw << "x"
                                                                      << c.ah;
  }
  EXPECT_FLOAT_EQ(1600 * photo_magnification(1600, 1200, 700, 900), 700);
  EXPECT_FLOAT_EQ(1200 * photo_magnification(1600, 1200, 700, 900), 525);
}

TEST(EditorLayout, ColumnsAndCardsSitWhereTheWindowLeavesRoom) {
  EditorFixture editor(ImVec2(1240, 820));
  editor.open(4000, 3000, {{2000, 900}, {2000, 1900}}, 0.4f);  // a 12-megapixel photo, 1600 x 1200 on screen
  editor.frame();
  const ScreenText screen;
  // The central area is 1240 - 2 * 14 wide: right column 509.04, left column 686.96, 8 px apart.
  const auto finished = screen.find(tr(Lang::En, TextKey::FinishedPhotoTitle));
  const auto yours = screen.find(tr(Lang::En, TextKey::YourPhoto));
  ASSERT_TRUE(finished && yours);
  EXPECT_NEAR(yours->rect.min.x, 14 + 16, 2);
  EXPECT_NEAR(finished->rect.min.x, 14 + 686.96f + 8 + 16, 2);
  // The photo fills the left card's width and keeps its shape; k follows the display copy's scale.
  const auto area = editor.photo_area();
  EXPECT_NEAR(area.width(), 686.96f - 32, 1);
  EXPECT_NEAR(area.height(), area.width() * 0.75f, 0.01f);
  const float k = area.width() / 1600 * 0.4f;
  const auto top_label = screen.find(tr(Lang::En, TextKey::TopOfHead));
  ASSERT_TRUE(top_label);
  // The label box starts 6 px after the cross line's right end, its text 6 px further in.
  const float half = std::max(0.42f * 1000 * k, 30.0f);
  EXPECT_NEAR(top_label->rect.min.x, area.min.x + 2000 * k + half + 12, 1.5f);
  EXPECT_NEAR(top_label->rect.centre().y, area.min.y + 900 * k, 3);
  // The finished photo of us-passport, 600 x 600 at 300 dpi, at most 360 px tall and here smaller, so
  // that the print buttons fit below it.
  const auto shown = editor.finished_image();
  ASSERT_TRUE(shown);
  EXPECT_FLOAT_EQ(shown->width(), shown->height());
  EXPECT_LE(shown->height(), FINISHED_MAX_HEIGHT);
  EXPECT_GE(shown->height(), FINISHED_MIN_HEIGHT);
}

TEST(EditorLayout, HandlesAndLabelsInTheirColours) {
  EditorFixture editor;
  editor.open(300, 240, {{150, 60}, {150, 170}});
  editor.frame();
  const ScreenText screen;
  const auto top = screen.find(tr(Lang::En, TextKey::TopOfHead));
  const auto chin = screen.find(tr(Lang::En, TextKey::ChinLabel));
  ASSERT_TRUE(top && chin);
  EXPECT_EQ(top->colour, testing::rgb(47, 111, 214));
  EXPECT_EQ(chin->colour, testing::rgb(31, 157, 107));
  // Both at the right-hand end of their cross lines: 0.42 of the 220 px between the dots.
  const auto area = editor.photo_area();
  EXPECT_NEAR(top->rect.min.x, area.min.x + 300 + 0.42f * 220 + 12, 1.5f);
  EXPECT_NEAR(chin->rect.min.x, area.min.x + 300 + 0.42f * 220 + 12, 1.5f);
  EXPECT_NEAR(chin->rect.centre().y, area.min.y + 340, 3);
}

// Dots near the photo's right edge: a label would run out of the card there, so both labels go before
// the cross lines' left-hand ends instead; at 240 only the longer "Top of head" would, and the chin's
// label goes with it.
TEST(EditorLayout, LabelsThatWouldLeaveTheCardGoBeforeTheOtherEnd) {
  for (const float x : {295.0f, 240.0f}) {
    EditorFixture editor;
    editor.open(300, 240, {{x, 60}, {x, 170}});
    editor.frame();
    const ScreenText screen;
    const auto area = editor.photo_area();
    const float half = 0.42f * 220;
    for (const TextKey key : {TextKey::TopOfHead, TextKey::ChinLabel}) {
      const auto label = screen.find(tr(Lang::En, key));
      ASSERT_TRUE(label) << tr(Lang::En, key);
      EXPECT_NEAR(label->rect.max.x, area.min.x + 2 * x - half - 12, 1.5f) << tr(Lang::En, key) << " at " << x;
    }
  }
}

// The dark outline's vertices, found by its colour.
struct Outline {
  ImVec2 min{1e9f, 1e9f};
  ImVec2 max{-1e9f, -1e9f};
  std::vector<ImVec2> points;
};
Outline dark_outline() {
  const ImU32 dark = premultiplied(16, 24, 47, 200);
  Outline outline;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      // The line's core and its fading fringe share the colour but not the alpha.
      if ((v.col & 0x00FFFFFF) != (dark & 0x00FFFFFF)) continue;
      outline.min = ImVec2(std::min(outline.min.x, v.pos.x), std::min(outline.min.y, v.pos.y));
      outline.max = ImVec2(std::max(outline.max.x, v.pos.x), std::max(outline.max.y, v.pos.y));
      outline.points.push_back(v.pos);
    }
  }
  return outline;
}

// The outline spans the 300 dpi crop frame of the current marks, all four edges, also where the crop
// runs past the photo (there dashed: the edge beyond the photo has gaps).
TEST(EditorLayout, CropOutlineIsTheCheckRendersFrameWithEveryEdge) {
  struct Case {
    const char* what;
    const char* spec;
    HeadMarks marks;
  };
  const Case cases[] = {
      {"inside the photo", "us-passport", {{150, 60}, {150, 170}}},
      {"inside the photo", "cn-visa", {{150, 60}, {150, 170}}},
      {"past the left and the bottom edges", "us-passport", {{80, 90}, {80, 200}}},
      {"past the right edge", "cn-visa", {{235, 60}, {235, 170}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.spec);
    EditorFixture editor;
    editor.open(300, 240, c.marks);
    editor.state.spec = &spec(c.spec);
    editor.frame();
    const Outline outline = dark_outline();
    const CropFrame frame = crop_frame(spec(c.spec), editor.state.photo->marks, CHECK_DPI);
    const auto area = editor.photo_area();
    const float k = 2;
    const float left = area.min.x + k * frame.origin.x;
    const float top = area.min.y + k * frame.origin.y;
    const float right = left + k * frame.scale * frame.out_width;
    const float bottom = top + k * frame.scale * frame.out_height;
    // Each edge is drawn on its own: its 1 px line reaches half its width plus the 1 px fringe out
    // across, and a little more along it at its ends.
    const float reach = 2.6f;
    EXPECT_NEAR(outline.min.x, left, reach);
    EXPECT_NEAR(outline.min.y, top, reach);
    EXPECT_NEAR(outline.max.x, right, reach);
    EXPECT_NEAR(outline.max.y, bottom, reach);
    // Beyond the photo a side edge is dashed: stretches of it hold points of the line, others none.
    const auto points_near = [&](ImVec2 at) {
      return std::count_if(outline.points.begin(), outline.points.end(),
                           [&](ImVec2 p) { return std::abs(p.x - at.x) <= 1.5f && std::abs(p.y - at.y) <= 1.5f; });
    };
    const bool past_left = left < area.min.x - 4;
    const bool past_right = right > area.max.x + 4;
    if (past_left || past_right) {
      int with = 0;
      int without = 0;
      for (float y = top + 20; y < top + 60; y += 1) {
        (points_near(ImVec2(past_left ? left : right, y)) > 0 ? with : without)++;
      }
      EXPECT_GT(with, 10);
      EXPECT_GT(without, 5);
    }
  }
}

TEST(EditorLayout, FindMyFaceAgainAndUseADifferentPhoto) {
  EditorFixture editor;
  const HeadMarks first{{150, 60}, {150, 170}};
  editor.open(300, 240, first);
  editor.state.photo->marks = {{120, 30}, {160, 200}};
  editor.frame();
  const auto again = ScreenText().find(tr(Lang::En, TextKey::FindFaceAgain));
  ASSERT_TRUE(again);
  editor.click(again->rect.centre());
  EXPECT_EQ(render_key(*editor.state.spec, editor.state.photo->marks), render_key(*editor.state.spec, first));
  editor.frame();
  EXPECT_EQ(editor.state.finished->key, render_key(*editor.state.spec, first)) << "rendered again for the old marks";

  const auto different = ScreenText().find(tr(Lang::En, TextKey::UseDifferentPhoto));
  ASSERT_TRUE(different);
  editor.click(different->rect.centre());
  EXPECT_FALSE(editor.state.photo);
  EXPECT_FALSE(editor.state.finished);
  editor.frame();
  EXPECT_TRUE(ScreenText().find(tr(Lang::En, TextKey::OpenPhoto))) << "the start screen is back";
}

TEST(EditorLayout, TheButtonsMoveBelowTheHeadingWhenTheColumnIsNarrow) {
  EditorFixture editor(ImVec2(800, 820));
  editor.state.lang = Lang::De;
  editor.open(300, 240, {{150, 60}, {150, 170}});
  editor.frame();
  const ScreenText screen;
  const auto heading = screen.find(tr(Lang::De, TextKey::YourPhoto));
  const auto again = screen.find(tr(Lang::De, TextKey::FindFaceAgain));
  const auto different = screen.find(tr(Lang::De, TextKey::UseDifferentPhoto));
  ASSERT_TRUE(heading && again && different);
  EXPECT_GT(again->rect.min.y, heading->rect.max.y);
  EXPECT_LT(again->rect.max.x, different->rect.min.x);
  EXPECT_GT(editor.photo_area().min.y, again->rect.max.y);

  // At the window's least width the German buttons no longer fit side by side: one under the other,
  // both inside the card, whose inner edge lies 16 + 8 + 16 px left of the next column's heading.
  EditorFixture narrow(ImVec2(720, 520));
  narrow.state.lang = Lang::De;
  narrow.open(300, 240, {{150, 60}, {150, 170}});
  narrow.frame();
  const ScreenText stacked;
  const auto again_below = stacked.find(tr(Lang::De, TextKey::FindFaceAgain));
  const auto different_below = stacked.find(tr(Lang::De, TextKey::UseDifferentPhoto));
  const auto next_heading = stacked.find(tr(Lang::De, TextKey::FinishedPhotoTitle));
  ASSERT_TRUE(again_below && different_below && next_heading);
  EXPECT_GT(different_below->rect.min.y, again_below->rect.max.y);
  const float inner_right = next_heading->rect.min.x - 40;
  EXPECT_LE(again_below->rect.max.x + ImGui::GetStyle().FramePadding.x, inner_right + 1);
  EXPECT_LE(different_below->rect.max.x + ImGui::GetStyle().FramePadding.x, inner_right + 1);
  EXPECT_GT(narrow.photo_area().min.y, different_below->rect.max.y);

  EditorFixture wide;
  wide.open(300, 240, {{150, 60}, {150, 170}});
  wide.frame();
  const ScreenText one_row;
  EXPECT_NEAR(one_row.find(tr(Lang::En, TextKey::FindFaceAgain))->rect.centre().y, one_row.find(tr(Lang::En, TextKey::YourPhoto))->rect.centre().y, 3);
}

TEST(FinishedCard, SizeGuidesOfUsPassport) {
  const std::vector<Guide> guides = size_guides(spec("us-passport"));
  ASSERT_EQ(guides.size(), 5u);
  const float crown = crown_mm(spec("us-passport"));
  const float chin = crown + target_head_mm(spec("us-passport"));
  EXPECT_EQ(guides[0].kind, GuideKind::HeadBand);
  EXPECT_NEAR(guides[0].top_mm, chin - 34.925f, 1e-4f);
  EXPECT_NEAR(guides[0].bottom_mm, chin - 25.4f, 1e-4f);
  EXPECT_EQ(guides[1].kind, GuideKind::CrownLine);
  EXPECT_NEAR(guides[1].top_mm, 5.477f, 0.001f);
  EXPECT_EQ(guides[2].kind, GuideKind::ChinLine);
  EXPECT_NEAR(guides[2].top_mm, 5.477f + 30.1625f, 0.001f);
  EXPECT_EQ(guides[3].kind, GuideKind::EyeBox);
  EXPECT_NEAR(guides[3].top_mm, 15.875f, 0.0005f);
  EXPECT_NEAR(guides[3].bottom_mm, 22.225f, 0.0005f);
  EXPECT_EQ(guides[4].kind, GuideKind::CentreLine);
  EXPECT_FLOAT_EQ(guides[4].bottom_mm, 50.8f);

  // The same place on the shown photo whether it was rendered at 110 dpi (220 px) or 300 (600 px).
  for (const Guide& guide : guides) {
    EXPECT_NEAR(guide_offset(guide.top_mm, PREVIEW_DPI, 220, 360), guide_offset(guide.top_mm, CHECK_DPI, 600, 360), 1e-3f);
  }
  EXPECT_NEAR(guide_offset(15.875f, CHECK_DPI, 600, 360), 112.5f, 1e-3f);
  EXPECT_NEAR(guide_offset(22.225f, PREVIEW_DPI, 220, 360), 157.5f, 1e-3f);
}

TEST(FinishedCard, NoEyeBoxWithoutAnEyeLineRange) {
  for (const char* id : {"id-35x45", "ca-passport"}) {
    const PhotoSpec& s = spec(id);
    ASSERT_FALSE(s.eye_line_mm) << id;
    for (const Guide& guide : size_guides(s)) EXPECT_NE(guide.kind, GuideKind::EyeBox) << id;
  }
}

// The guides' colours appear over the finished photo only while the box is ticked; clicking it asks.
TEST(FinishedCard, ShowSizeGuidesTogglesTheGuides) {
  EditorFixture editor;
  editor.open(300, 240, {{150, 60}, {150, 170}});
  editor.frame();
  const auto count_colour = [](ImU32 colour) {
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == colour;
    }
    return n;
  };
  const ImU32 band = premultiplied(7, 17, 34, 40);
  const ImU32 eye = premultiplied(125, 75, 13, 160);
  EXPECT_GT(count_colour(band), 0);
  EXPECT_GT(count_colour(eye), 0);
  const auto box = ScreenText().find(tr(Lang::En, TextKey::ShowGuides));
  ASSERT_TRUE(box);
  editor.click(box->rect.centre());
  EXPECT_FALSE(editor.state.show_guides);
  editor.frame();
  EXPECT_EQ(count_colour(band), 0);
  EXPECT_EQ(count_colour(eye), 0);
}

}  // namespace
}  // namespace tavimoro
