// What a newly opened photo shows first, through the real photo job: the handles on the hair and the
// chin, the findings that fit the photo, and the column of cards from its top.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/actions.h"
#include "app/finished.h"
#include "editor_screen.h"
#include "gui_harness.h"
#include "i18n/translations.h"

namespace tavimoro {
namespace {

using testing::EditorFixture;
using testing::write_photo;

FrameInput at(double time) { return FrameInput{time, {}, {}, {}}; }

bool has(const std::vector<CheckFinding>& findings, FindingKind kind) {
  for (const CheckFinding& finding : findings) {
    if (finding.kind == kind) return true;
  }
  return false;
}

class FirstPhoto : public testing::AppRun {
 protected:
  // Past the splash with the photo open and its first finished photo checked.
  AppState checked(const std::filesystem::path& photo) {
    AppState state = editing(photo);
    headless.frame(state, gui, at(t += 0.1));
    EXPECT_TRUE(state.photo && state.finished && state.finished->full_check);
    return state;
  }
};

// The shared portraits whose face box puts the top handle far above the hair, at the photo's top edge
// for the second: the first proposal follows the hair's edge, so the crop has the headroom it needs and
// the red "doesn't reach the edges" is not the first thing shown. "Find my face again" brings that
// proposal back.
TEST_F(FirstPhoto, HandlesStartOnTheHairAndTheChinWithoutAFalseRedProblem) {
  const char* fixtures = std::getenv("TAVIMORO_FIXTURES");
  if (fixtures == nullptr) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set; the shared portraits are needed";
  struct Case {
    const char* file;
    float crown_y;  // the hair's top and the chin's bottom, as a person marks them (heads.csv)
    float chin_y;
  };
  for (const Case& c : {Case{"biden.jpg", 100, 562}, Case{"kit_harington.jpg", 36, 240}}) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path photo = std::filesystem::path(fixtures) / "heads" / c.file;
    if (!std::filesystem::exists(photo)) GTEST_SKIP() << photo << " is missing";
    AppState state = checked(photo);
    ASSERT_TRUE(state.photo);
    // The face box's rule puts the top 8 to 10 % of the head's height above the hair.
    EXPECT_NEAR(state.photo->marks.top.y, c.crown_y, 0.05f * (c.chin_y - c.crown_y));
    EXPECT_EQ(state.photo->face_count, 1u);
    EXPECT_FALSE(has(state.finished->findings, FindingKind::OutsidePhoto));

    const HeadMarks proposal = state.photo->marks;
    state.photo->marks = {{100, 300}, {120, 700}};
    apply(state, gui, intent::FindFaceAgain{}, t);
    EXPECT_EQ(render_key(*state.spec, state.photo->marks), render_key(*state.spec, proposal));
  }
}

// A photo without a face: its findings say so, and none of them judges a face that is not there.
TEST_F(FirstPhoto, WithoutAFaceNoFindingJudgesTheFace) {
  AppState state = checked(write_photo(headless.scratch() / "gradient.jpg", 900, 1200));
  ASSERT_TRUE(state.finished);
  EXPECT_EQ(state.photo->face_count, 0u);
  EXPECT_TRUE(has(state.finished->findings, FindingKind::NoFace));
  for (const FindingKind kind :
       {FindingKind::FaceTooDark, FindingKind::FaceOverexposed, FindingKind::UnevenLight, FindingKind::Blurry}) {
    EXPECT_FALSE(has(state.finished->findings, kind)) << tr(Lang::En, finding_message(kind));
  }
}

TEST(ShownFindings, WithoutAFaceTheFaceRegionsFindingsGoAndTheOthersKeepTheirOrder) {
  const std::vector<CheckFinding> all{
      {Severity::Warning, FindingKind::NoFace},         {Severity::Problem, FindingKind::OutsidePhoto},
      {Severity::Warning, FindingKind::FaceTooDark},    {Severity::Warning, FindingKind::UnevenLight},
      {Severity::Warning, FindingKind::BackgroundBusy}, {Severity::Warning, FindingKind::FaceOverexposed},
      {Severity::Warning, FindingKind::Blurry},         {Severity::Warning, FindingKind::PhotoTooOld},
  };
  EXPECT_EQ(shown_findings(all, 1), all);
  EXPECT_EQ(shown_findings(all, 2), all);
  const std::vector<CheckFinding> without_face{
      {Severity::Warning, FindingKind::NoFace},
      {Severity::Problem, FindingKind::OutsidePhoto},
      {Severity::Warning, FindingKind::BackgroundBusy},
      {Severity::Warning, FindingKind::PhotoTooOld},
  };
  EXPECT_EQ(shown_findings(all, 0), without_face);
}

// The column of cards scrolled down for one photo starts at its top for the next, so its finished
// photo is in view.
TEST(FirstPhotoColumn, ANewPhotoShowsTheColumnFromItsTop) {
  EditorFixture editor(ImVec2(720, 520));
  editor.open(300, 240, {{150, 60}, {150, 170}});
  editor.frame();
  editor.frame();
  const float top = editor.finished_image()->min.y;
  // The wheel over the column of cards, on its right half.
  const ImVec2 over_cards(600, 300);
  for (int i = 0; i < 5; ++i) {
    ImGui::GetIO().MouseWheel = -5;
    editor.frame(over_cards);
  }
  editor.frame(over_cards);
  ASSERT_LT(editor.finished_image()->min.y, top - 100) << "the column scrolled";

  editor.open(400, 300, {{200, 60}, {200, 190}});
  editor.frame(over_cards);
  ASSERT_TRUE(editor.finished_image());
  EXPECT_FLOAT_EQ(editor.finished_image()->min.y, top);
}

}  // namespace
}  // namespace tavimoro
