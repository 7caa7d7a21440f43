// The check card's lines and the notes card with its link, as data and as drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/finished.h"
#include "editor_screen.h"
#include "i18n/translations.h"
#include "screens/check_panel.h"
#include "screens/editor.h"
#include "screens/look.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {
namespace {

using testing::EditorFixture;
using testing::ScreenText;

// Takes the severity from severity_of, so the cases below name only the kind.
CheckFinding finding(FindingKind kind) { return {severity_of(kind), kind}; }

// One line the card should hold; the text is a key, so a single table serves both languages.
struct Expected {
  TextKey text;
  Severity severity;
  CheckIcon icon;
};

// Runs check_lines on each list in English and German and compares the result line by line. The
// looks-good line is no finding: it is added in front when there is no warning or problem, and
// otherwise both it and the face-found line are left out. In the last case five findings thus
// become four lines: the two problems in their given order, then the two warnings in theirs.
TEST(CheckPanel, LinesSortedBySeverityWithLooksGoodOnlyWhenAllIsGood) {
  using enum FindingKind;
  struct Case {
    const char* name;
    std::vector<CheckFinding> findings;
    std::vector<Expected> lines;
  };
  const Case cases[] = {
      {"one face, nothing else",
       {finding(FaceFound)},
       {{TextKey::LooksGood, Severity::Good, CheckIcon::Tick},
        {TextKey::MsgFaceFound, Severity::Good, CheckIcon::Tick}}},
      {"a problem goes before a warning; neither good line is left",
       {finding(FaceFound), finding(HeadTilted), finding(OutsidePhoto)},
       {{TextKey::MsgOutsidePhoto, Severity::Problem, CheckIcon::Cross},
        {TextKey::MsgHeadTilted, Severity::Warning, CheckIcon::Exclamation}}},
      {"equal severities keep their order",
       {finding(NoFace), finding(Blurry), finding(PhotoTooOld)},
       {{TextKey::MsgNoFace, Severity::Warning, CheckIcon::Exclamation},
        {TextKey::MsgBlurry, Severity::Warning, CheckIcon::Exclamation},
        {TextKey::MsgPhotoTooOld, Severity::Warning, CheckIcon::Exclamation}}},
      {"an empty list", {}, {{TextKey::LooksGood, Severity::Good, CheckIcon::Tick}}},
      {"warnings and problems interleaved",
       {finding(FaceFound), finding(SlightlyLowResolution), finding(OutsidePhoto), finding(Blurry),
        finding(LowResolution)},
       {{TextKey::MsgOutsidePhoto, Severity::Problem, CheckIcon::Cross},
        {TextKey::MsgLowResolution, Severity::Problem, CheckIcon::Cross},
        {TextKey::MsgSlightlyLowResolution, Severity::Warning, CheckIcon::Exclamation},
        {TextKey::MsgBlurry, Severity::Warning, CheckIcon::Exclamation}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Lang lang : {Lang::En, Lang::De}) {
      const std::vector<CheckLine> lines = check_lines(c.findings, lang);
      // Stops here on a different count, because the loop below reads both lists at the same
      // index.
      ASSERT_EQ(lines.size(), c.lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, tr(lang, c.lines[i].text)) << i;
        EXPECT_EQ(lines[i].severity, c.lines[i].severity) << i;
        EXPECT_EQ(lines[i].icon, c.lines[i].icon) << i;
      }
    }
  }
}

// A photo whose cached render the frame loop keeps, so the card shows exactly these findings.
void open_with_findings(EditorFixture& editor, std::vector<CheckFinding> findings) {
  editor.open(300, 240, {{150, 60}, {150, 170}});
  // The key is computed from the spec and the opened photo's marks, so this has to come after
  // open; a later change to either would no longer match it.
  editor.state.finished = FinishedCache{
      600, 600, render_key(*editor.state.spec, editor.state.photo->marks), std::move(findings), true, CHECK_DPI};
}

// Renders whole editor frames and reads back each text's colour and place. Two editors are needed,
// since the good lines are left out as soon as there is a warning or problem.
TEST(CheckPanel, DrawnInOrderInTheSeverityColoursOfBothLooks) {
  struct Colours {
    Theme theme;
    ImU32 good, warning, problem;
  };
  const Colours looks[] = {
      {Theme::Light, testing::rgb(31, 138, 76), testing::rgb(180, 83, 9), testing::rgb(192, 38, 58)},
      {Theme::Dark, testing::rgb(92, 208, 143), testing::rgb(245, 166, 91), testing::rgb(255, 122, 138)},
  };
  for (const Colours& look : looks) {
    for (const Lang lang : {Lang::En, Lang::De}) {
      EditorFixture editor;
      editor.state.theme = look.theme;
      editor.state.lang = lang;
      // The warning is given before the problem, so their order on screen has to come from the
      // sorting.
      open_with_findings(editor, {finding(FindingKind::FaceFound), finding(FindingKind::HeadTilted),
                                  finding(FindingKind::OutsidePhoto)});
      editor.frame();
      const ScreenText screen;
      const auto heading = screen.find(tr(lang, TextKey::PhotoCheck));
      const auto outside = screen.find(tr(lang, TextKey::MsgOutsidePhoto));
      const auto tilted = screen.find(tr(lang, TextKey::MsgHeadTilted));
      // The checks below dereference all three results, so a missing text has to end the test
      // here.
      ASSERT_TRUE(heading && outside && tilted);
      EXPECT_EQ(heading->colour, testing::rgb(47, 111, 214));
      EXPECT_EQ(outside->colour, look.problem);
      EXPECT_EQ(tilted->colour, look.warning);
      // y grows downwards: a row's bottom above the next row's top means the right order and no
      // overlap.
      EXPECT_LT(heading->rect.max.y, outside->rect.min.y);
      EXPECT_LT(outside->rect.max.y, tilted->rect.min.y);
      EXPECT_FALSE(screen.find(tr(lang, TextKey::LooksGood)));
      EXPECT_FALSE(screen.find(tr(lang, TextKey::MsgFaceFound)));

      EditorFixture good;
      good.state.theme = look.theme;
      good.state.lang = lang;
      open_with_findings(good, {finding(FindingKind::FaceFound)});
      good.frame();
      const ScreenText all_good;
      const auto looks_good = all_good.find(tr(lang, TextKey::LooksGood));
      const auto face = all_good.find(tr(lang, TextKey::MsgFaceFound));
      ASSERT_TRUE(looks_good && face);
      EXPECT_EQ(looks_good->colour, look.good);
      EXPECT_EQ(face->colour, look.good);
      EXPECT_LT(looks_good->rect.max.y, face->rect.min.y);
    }
  }
}

// Before the first finished photo of a photo exists the card holds only its heading.
TEST(CheckPanel, OnlyTheHeadingWithoutAList) {
  // Draws the panel by itself in a plain window, without the editor, from a state that has no
  // finished photo.
  testing::Headless headless;
  AppState state;
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 400));
  ImGui::Begin("card");
  Ui ui{headless.fonts, look_for(false), 1, {}, false};
  draw_check_panel(state, ui);
  ImGui::End();
  ImGui::Render();
  const ScreenText screen;
  EXPECT_TRUE(screen.find(tr(Lang::En, TextKey::PhotoCheck)));
  // An empty list of findings would give this line; having no list at all must not.
  EXPECT_FALSE(screen.find(tr(Lang::En, TextKey::LooksGood)));
}

// The editor shares the column's height from the list's height before the list is drawn: both agree.
TEST(CheckPanel, TheListsHeightIsKnownBeforeItIsDrawn) {
  // Lines and findings differ in number: the first list's one finding makes two lines, and the
  // second's three make two because the face-found line is dropped. A height taken from the count
  // of findings would fail.
  const std::vector<std::vector<CheckFinding>> lists{
      {finding(FindingKind::FaceFound)},
      {finding(FindingKind::FaceFound), finding(FindingKind::OutsidePhoto), finding(FindingKind::HeadTilted)},
      {finding(FindingKind::NoFace), finding(FindingKind::BackgroundBusy), finding(FindingKind::PhotoTooOld)},
  };
  for (const Lang lang : {Lang::En, Lang::De}) {
    for (const auto& findings : lists) {
      testing::Headless headless;
      AppState state;
      state.lang = lang;
      state.finished = FinishedCache{600, 600, "", findings, true, CHECK_DPI};
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(420, 600));
      ImGui::Begin("card");
      // The width the text wraps in: the window's content width less the card's padding on both
      // sides. A width other than the panel's own could break a message into more or fewer lines
      // and so change the height.
      const float inner = ImGui::GetContentRegionAvail().x - 2 * CARD_PADDING;
      Ui ui{headless.fonts, look_for(false), 1, {}, false};
      const float drawn = draw_check_panel(state, ui);
      ImGui::End();
      ImGui::Render();
      // The calculation gets the same findings, language and body font as the drawn list, so the
      // two heights may differ only by float rounding.
      EXPECT_FLOAT_EQ(check_list_height(findings, lang, headless.fonts.body, inner, 1), drawn)
          << lang_name(lang) << ", " << findings.size() << " findings";
    }
  }
}

// Follows the link from the drawn card to the platform: finds its text on screen, clicks there and
// reads which address was asked for.
TEST(NotesCard, TheRulesLinkOpensTheSpecsAddress) {
  EditorFixture editor(ImVec2(1240, 1600));
  editor.state.spec = spec_by_id("uk-passport");
  editor.open(300, 240, {{150, 60}, {150, 170}});
  editor.frame();
  editor.frame();  // the column of cards measures its parts in its first frame
  const ScreenText screen;
  const auto edits = screen.find(tr(Lang::En, TextKey::DisclaimerNoEdits));
  const auto promise = screen.find(tr(Lang::En, TextKey::DisclaimerNoPromise));
  const auto link = screen.find(tr(Lang::En, TextKey::OfficialRules));
  ASSERT_TRUE(edits && promise && link);
  EXPECT_LT(edits->rect.max.y, promise->rect.min.y);
  EXPECT_LT(promise->rect.max.y, link->rect.min.y);
  // Still empty after two frames, so the one address counted below comes from the click and not
  // from drawing.
  EXPECT_TRUE(editor.headless.platform.addresses.empty());
  editor.click(link->rect.centre());
  ASSERT_EQ(editor.headless.platform.addresses.size(), 1u);
  EXPECT_EQ(editor.headless.platform.addresses[0], "https://www.gov.uk/photos-for-passports");
}

TEST(NotesCard, NoLinkForSpecsWithoutRules) {
  for (const char* id : {"id-35x45", "id-2x2"}) {
    EditorFixture editor(ImVec2(1240, 1600));
    editor.state.spec = spec_by_id(id);
    editor.open(300, 240, {{150, 60}, {150, 170}});
    editor.frame();
    const ScreenText screen;
    // Shows that the notes card was drawn, so the absent link below is not just an absent card.
    EXPECT_TRUE(screen.find(tr(Lang::En, TextKey::DisclaimerNoPromise))) << id;
    EXPECT_FALSE(screen.find(tr(Lang::En, TextKey::OfficialRules))) << id;
  }
}

}  // namespace
}  // namespace tavimoro
