// What the editor shows and where: the columns, the photo area, the handles with their labels, the crop
// outline, the finished photo with its size guides, and the two buttons of the photo card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/finished.h"
#include "editor_screen.h"
#include "i18n/translations.h"
#include "screens/check_panel.h"
#include "screens/editor.h"
#include "screens/finished_card.h"

namespace tavimoro {
namespace {

using testing::EditorFixture;
using testing::ScreenText;

const PhotoSpec& spec(std::string_view id) { return *spec_by_id(id); }

TEST(EditorLayout, RightColumnIs42PercentBetween360And520) {
  EXPECT_FLOAT_EQ(right_column_width(700, 1), 360);
  EXPECT_FLOAT_EQ(right_column_width(1000, 1), 420);
  EXPECT_FLOAT_EQ(right_column_width(1300, 1), 520);
}

TEST(EditorLayout, PhotoMagnification) {
  struct Case {
    float tw, th, aw, ah, o;
  };
  const Case cases[] = {
      {1600, 1200, 700, 900, 0.4375f},  // the width decides: 700 x 525
      {1200, 1600, 700, 900, 0.5575f},  // the height decides: (900 - 8) / 1600
      {1600, 1200, 700, 100, 0.2f},     // never less than 240 px of height to work with
      {300, 240, 1000, 1000, 2.0f},     // a small photo at most twice its size
      {300, 240, 450, 1000, 1.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(photo_magnification(c.tw, c.th, c.aw, c.ah, 1), c.o)
        << c.tw << "x" << c.th << " in " << c.aw << "x" << c.ah;
  }
  EXPECT_FLOAT_EQ(1600 * photo_magnification(1600, 1200, 700, 900, 1), 700);
  EXPECT_FLOAT_EQ(1200 * photo_magnification(1600, 1200, 700, 900, 1), 525);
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
  // Each label's box has a rim in its handle's colour, so that it shows on the white card.
  const auto count_colour = [](ImU32 colour) {
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == colour;
    }
    return n;
  };
  EXPECT_GT(count_colour(testing::rgb(47, 111, 214, 150)), 0);
  EXPECT_GT(count_colour(testing::rgb(31, 157, 107, 150)), 0);
}

// The top handle at the photo's very top, at the four window sizes people use, for a tall and a wide
// photo, upright and tilted, and dots at the photo's side edges: the top dot and both labels stay
// below the instruction (and so below the heading row), and the labels stay inside the photo's card.
TEST(EditorLayout, TheHandlesLeaveTheInstructionClearAndTheirLabelsStayInTheCard) {
  struct Photo {
    const char* what;
    std::uint32_t width, height;
    HeadMarks marks;
  };
  const Photo photos[] = {
      {"tall, upright", 3000, 4000, {{1500, 0}, {1500, 1800}}},
      {"tall, tilted, near the right edge", 3000, 4000, {{2900, 0}, {2300, 900}}},
      {"wide, upright", 4000, 3000, {{2000, 0}, {2000, 1000}}},
      {"wide, on the left edge", 4000, 3000, {{0, 0}, {0, 900}}},
      {"wide, on the right edge", 4000, 3000, {{4000, 0}, {4000, 900}}},
  };
  for (const ImVec2 window : {ImVec2(720, 520), ImVec2(1240, 820), ImVec2(1366, 768), ImVec2(1920, 1080)}) {
    for (const Photo& photo : photos) {
      SCOPED_TRACE(std::string(photo.what) + " at " + std::to_string(static_cast<int>(window.x)) + " x " +
                   std::to_string(static_cast<int>(window.y)));
      EditorFixture editor(window);
      editor.open(photo.width, photo.height, photo.marks, 0.4f);
      editor.frame();
      const ScreenText screen;
      const auto instruction = screen.find(tr(Lang::En, TextKey::DragInstruction));
      ASSERT_TRUE(instruction);
      const auto area = editor.photo_area();
      const float k = area.width() / static_cast<float>(photo.width);
      const float top_dot = area.min.y + k * photo.marks.top.y;
      EXPECT_GE(top_dot - 9 - 1.25f, instruction->rect.max.y) << "the top dot's rim";
      // The card: the central area's 14 px margin, the left column up to 16 px before the right one.
      const float available = window.x - 28;
      const float card_right = 14 + available - right_column_width(available, 1) - 16;
      for (const TextKey key : {TextKey::TopOfHead, TextKey::ChinLabel}) {
        const auto label = screen.find(tr(Lang::En, key));
        ASSERT_TRUE(label) << tr(Lang::En, key);
        // The box reaches 3 px above the text line and 6 px beside it; glyphs sit inside the line.
        EXPECT_GE(label->rect.min.y - 3, instruction->rect.max.y) << tr(Lang::En, key);
        EXPECT_GE(label->rect.min.x - 6, 14) << tr(Lang::En, key);
        EXPECT_LE(label->rect.max.x + 6, card_right) << tr(Lang::En, key);
      }
    }
  }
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
  EXPECT_NEAR(one_row.find(tr(Lang::En, TextKey::FindFaceAgain))->rect.centre().y,
              one_row.find(tr(Lang::En, TextKey::YourPhoto))->rect.centre().y, 3);
}

// At the default size and at 1366 x 768, in every language, both save actions are in view without
// scrolling: the column's cards share its height, the finished photo giving way. A release that
// brings a longer or a shorter list of findings leaves the print buttons where they were, there and on
// a full-HD screen, where the check card takes the room the finished photo leaves.
TEST(EditorLayout, BothSaveActionsInViewAndStillWhenTheFindingsChange) {
  const std::vector<CheckFinding> all_good{{Severity::Good, FindingKind::FaceFound}};
  const std::vector<CheckFinding> after_a_drag{{Severity::Good, FindingKind::FaceFound},
                                               {Severity::Problem, FindingKind::OutsidePhoto},
                                               {Severity::Warning, FindingKind::HeadTilted}};
  const std::vector<CheckFinding> three_lines{{Severity::Good, FindingKind::FaceFound},
                                              {Severity::Warning, FindingKind::PhotoTooOld},
                                              {Severity::Warning, FindingKind::SlightlyLowResolution}};
  for (const ImVec2 window : {ImVec2(1240, 820), ImVec2(1366, 768), ImVec2(1920, 1080)}) {
    for (const Lang lang : {Lang::En, Lang::Es, Lang::Fr, Lang::Pt, Lang::De}) {
      SCOPED_TRACE(std::string(lang_name(lang)) + " at " + std::to_string(static_cast<int>(window.x)));
      EditorFixture editor(window);
      editor.state.lang = lang;
      editor.open(4000, 3000, {{2000, 900}, {2000, 1900}}, 0.4f);
      editor.frame();
      editor.frame();  // the column measured itself in the first
      float pdf_top = 0;
      for (const auto* findings : {&all_good, &after_a_drag, &three_lines, &all_good}) {
        editor.state.finished->findings = *findings;
        editor.frame();
        const ScreenText screen;
        // The column ends at the central area's 14 px margin; a button's frame reaches its padding below the text.
        const float bottom = window.y - 14 - ImGui::GetStyle().FramePadding.y;
        for (const TextKey key : {TextKey::SaveOnline, TextKey::SaveSheetPdf, TextKey::SaveSheetJpeg}) {
          const auto button = screen.find(tr(lang, key));
          ASSERT_TRUE(button) << tr(lang, key);
          EXPECT_LE(button->rect.max.y, bottom) << tr(lang, key);
        }
        const float top = screen.find(tr(lang, TextKey::SaveSheetPdf))->rect.min.y;
        if (findings == &all_good && pdf_top == 0) pdf_top = top;
        EXPECT_FLOAT_EQ(top, pdf_top) << "the print button moved";
      }
    }
  }
}

// The legend under the finished photo says what each guide asks for, only while the guides are shown,
// and the eye box's line only for a spec that has one.
TEST(FinishedCard, TheLegendNamesTheGuidesShown) {
  struct Case {
    const char* spec;
    bool guides;
    std::vector<TextKey> shown;
  };
  const Case cases[] = {
      {"us-passport", true, {TextKey::GuideHeadBand, TextKey::GuideEyeBox, TextKey::GuideChinLine}},
      {"id-35x45", true, {TextKey::GuideHeadBand, TextKey::GuideChinLine}},
      {"us-passport", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + (c.guides ? " with guides" : " without guides"));
    EditorFixture editor;
    editor.state.lang = Lang::Fr;
    editor.state.spec = &spec(c.spec);
    editor.state.show_guides = c.guides;
    editor.open(300, 240, {{150, 60}, {150, 170}});
    editor.frame();
    const ScreenText screen;
    const auto photo = editor.finished_image();
    ASSERT_TRUE(photo);
    float below = photo->max.y;
    for (const TextKey key : {TextKey::GuideHeadBand, TextKey::GuideEyeBox, TextKey::GuideChinLine}) {
      const bool wanted = std::find(c.shown.begin(), c.shown.end(), key) != c.shown.end();
      const auto line = screen.find(tr(Lang::Fr, key));
      EXPECT_EQ(line.has_value(), wanted) << tr(Lang::Fr, key);
      if (!line || !wanted) continue;
      EXPECT_GT(line->rect.min.y, below) << "under the photo, in order";
      below = line->rect.min.y;
    }
  }
}

// While a handle is held, a round loupe beside the pointer shows the full photo around the dot (here
// a photo shown at a tenth of its size, whose display copy is blank): never over the dot, inside the
// window, also for a dot near the window's top. Let go, it is gone.
TEST(EditorLoupe, ShowsTheFullPhotoAroundTheHeldDotBesideIt) {
  for (const HeadMarks marks : {HeadMarks{{2000, 900}, {2000, 1900}}, HeadMarks{{3990, 10}, {3990, 1100}}}) {
    SCOPED_TRACE(std::to_string(marks.top.x) + ", " + std::to_string(marks.top.y));
    EditorFixture editor;
    editor.open(4000, 3000, marks, 0.4f);
    editor.frame();
    const auto area = editor.photo_area();
    const float k = area.width() / 4000;
    const ImVec2 dot(area.min.x + k * marks.top.x, area.min.y + k * marks.top.y);
    editor.frame(dot);
    editor.frame(dot, true);
    const ImVec2 held(dot.x - 3, dot.y + 4);
    editor.frame(held, true);
    editor.frame(held, true);
    ASSERT_EQ(editor.state.drag, DragTarget::Top);
    ASSERT_TRUE(editor.state.loupe.shown);
    const Loupe& loupe = editor.state.loupe;
    const Point top = editor.state.photo->marks.top;
    // The square around the dot is the full photo's own pixels.
    const auto& square = editor.headless.textures.live.at(loupe.texture.id());
    ASSERT_EQ(square.width, LOUPE_SIDE);
    const RgbImage& image = *editor.state.photo->image;
    for (const auto& [dx, dy] : {std::pair(0, 0), std::pair(-20, 7), std::pair(15, -12)}) {
      const auto x = static_cast<std::uint32_t>(static_cast<int>(top.x) + dx);
      const auto y = static_cast<std::uint32_t>(static_cast<int>(top.y) + dy);
      if (x >= image.width || y >= image.height) continue;
      const std::size_t at = (std::size_t{y - static_cast<std::uint32_t>(loupe.top)} * LOUPE_SIDE +
                              (x - static_cast<std::uint32_t>(loupe.left))) *
                             3;
      EXPECT_EQ(square.pixels[at], image.row(y)[3 * x]) << dx << ", " << dy;
      EXPECT_EQ(square.pixels[at + 1], image.row(y)[3 * x + 1]) << dx << ", " << dy;
    }
    const auto drawn = testing::find_image(loupe.texture.id());
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->width(), 2 * LOUPE_RADIUS, 1.5f);  // and the rounded edge's fringe
    const ImVec2 now(area.min.x + k * top.x, area.min.y + k * top.y);
    const ImVec2 centre = drawn->centre();
    EXPECT_GT(std::hypot(centre.x - now.x, centre.y - now.y), LOUPE_RADIUS + 9 + 4) << "clear of the dot";
    EXPECT_GE(drawn->min.y, 0);
    EXPECT_LE(drawn->max.x, 1240);
    editor.frame(held, false);
    editor.frame(held, false);
    EXPECT_FALSE(testing::find_image(loupe.texture.id()));
  }
}

// Held with its dot at any corner or edge of the photo, in the smallest window and the usual one, in
// German (the instruction's longest text), the loupe covers neither the instruction above the photo
// nor the heading row with its two buttons; it stays in the window, clear of the dot it magnifies, and
// leaves the other dot in sight.
TEST(EditorLoupe, StaysOffTheInstructionAndTheHeadingRowWhereverTheDotIs) {
  for (const ImVec2 display : {ImVec2(720, 520), ImVec2(1240, 820)}) {
    for (const auto& [fx, fy] :
         {std::pair(0.0f, 0.0f), std::pair(0.5f, 0.0f), std::pair(1.0f, 0.0f), std::pair(0.0f, 0.5f),
          std::pair(1.0f, 0.5f), std::pair(0.0f, 1.0f), std::pair(0.5f, 1.0f), std::pair(1.0f, 1.0f)}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(display.x)) + " x " + std::to_string(static_cast<int>(display.y)) +
                   ", the dot at " + std::to_string(fx) + ", " + std::to_string(fy) + " of the photo");
      EditorFixture editor(display);
      editor.state.lang = Lang::De;
      editor.open(1200, 1600, {{600, 520}, {600, 1040}}, 0.5f);
      editor.frame();
      const auto area = editor.photo_area();
      const float k = area.width() / 1200;
      const ImVec2 dot(area.min.x + k * 600, area.min.y + k * 520);
      // Past the corner: the dot stops on the photo's edge.
      const ImVec2 to(area.min.x + fx * area.width() + (fx - 0.5f) * 60,
                      area.min.y + fy * area.height() + (fy - 0.5f) * 60);
      editor.frame(dot);
      editor.frame(dot, true);
      editor.frame(to, true);
      editor.frame(to, true);
      ASSERT_EQ(editor.state.drag, DragTarget::Top);
      const auto loupe = testing::find_image(editor.state.loupe.texture.id());
      ASSERT_TRUE(loupe);
      const Point top = editor.state.photo->marks.top;
      const ImVec2 now(area.min.x + k * top.x, area.min.y + k * top.y);
      // At the bottom edge the top handle stays the 8 source pixels above the chin that it must.
      EXPECT_NEAR(now.x, area.min.x + fx * area.width(), 1 + 8 * k);
      EXPECT_NEAR(now.y, area.min.y + fy * area.height(), 1 + 8 * k);

      const ScreenText screen;
      const ImVec2 padding = ImGui::GetStyle().FramePadding;
      for (const TextKey key :
           {TextKey::DragInstruction, TextKey::YourPhoto, TextKey::FindFaceAgain, TextKey::UseDifferentPhoto}) {
        const auto text = screen.find(tr(Lang::De, key));
        ASSERT_TRUE(text) << tr(Lang::De, key);
        // A button reaches its padding beyond its label.
        const bool button = key == TextKey::FindFaceAgain || key == TextKey::UseDifferentPhoto;
        const ImVec2 grow = button ? padding : ImVec2(0, 0);
        const bool apart = loupe->max.x <= text->rect.min.x - grow.x || loupe->min.x >= text->rect.max.x + grow.x ||
                           loupe->max.y <= text->rect.min.y - grow.y || loupe->min.y >= text->rect.max.y + grow.y;
        EXPECT_TRUE(apart) << "the loupe from (" << loupe->min.x << ", " << loupe->min.y << ") to (" << loupe->max.x
                           << ", " << loupe->max.y << ") covers " << tr(Lang::De, key);
      }
      EXPECT_GE(loupe->min.x, 0);
      EXPECT_GE(loupe->min.y, 0);
      EXPECT_LE(loupe->max.x, display.x);
      EXPECT_LE(loupe->max.y, display.y);
      const ImVec2 centre = loupe->centre();
      EXPECT_GT(std::hypot(centre.x - now.x, centre.y - now.y), LOUPE_RADIUS + 9 + 4) << "clear of the dot";
      const Point chin = editor.state.photo->marks.chin;
      const ImVec2 chin_dot(area.min.x + k * chin.x, area.min.y + k * chin.y);
      EXPECT_GT(std::hypot(centre.x - chin_dot.x, centre.y - chin_dot.y), LOUPE_RADIUS + 9)
          << "the chin's dot in sight";
      editor.frame(to, false);
    }
  }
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
    EXPECT_NEAR(guide_offset(guide.top_mm, PREVIEW_DPI, 220, 360), guide_offset(guide.top_mm, CHECK_DPI, 600, 360),
                1e-3f);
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
