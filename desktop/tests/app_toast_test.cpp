// Where the toast goes: at the bottom in the middle, unless that would cover what the user reads or
// reaches next; then along the same line, beside it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/step.h"
#include "editor_screen.h"
#include "i18n/translations.h"

namespace tavimoro {
namespace {

using testing::DrawnRect;
using testing::EditorFixture;
using testing::ScreenText;

bool overlap(const DrawnRect& a, const DrawnRect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::string describe(const DrawnRect& r) {
  return "(" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + ") to (" + std::to_string(r.max.x) + ", " +
         std::to_string(r.max.y) + ")";
}

const ImGuiWindow* drawn_window(const char* id) {
  const ImGuiWindow* found = ImGui::FindWindowByName(id);
  return found != nullptr && found->Active ? found : nullptr;
}

// The editor's right column, the child window that holds the cards.
const ImGuiWindow* cards_column() {
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (window->Active && std::strstr(window->Name, "/##cards_") != nullptr) return window;
  }
  return nullptr;
}

// A toast of 400 x 40 px that wraps into as many lines of 40 px as it needs to be no wider than
// `max_width`, each line as long as the others.
WindowSize wrapping_toast(float max_width) {
  const float lines = std::ceil(400 / max_width);
  return WindowSize{400 / lines, 40 * lines};
}

TEST(ToastPlace, InTheMiddleUnlessThatCoversWhatMustStayInViewThenBesideItOnTheSameLine) {
  const WindowSize window{1000, 600};
  const ToastRoom room;  // 16 from the sides, 40 above the bottom, 8 from what it leaves uncovered
  struct Case {
    const char* what;
    std::vector<WindowRect> keep;
    std::vector<WindowRect> rather;
    WindowRect expected;
  };
  const std::vector<Case> cases{
      {"nothing in the way", {}, {}, {300, 520, 700, 560}},
      {"something above the toast's line", {{0, 0, 1000, 500}}, {}, {300, 520, 700, 560}},
      {"a column on the right: in the middle of the room beside it", {{620, 80, 1000, 600}}, {}, {114, 520, 514, 560}},
      {"a column on the left", {{0, 80, 420, 600}}, {}, {506, 520, 906, 560}},
      {"a gap narrower than the toast: wrapped to fit it, two lines",
       {{0, 80, 300, 600}, {600, 80, 1000, 600}},
       {},
       {350, 480, 550, 560}},
      {"wrapped, it would reach up to something in the gap: beside that too",
       {{0, 80, 300, 600}, {700, 80, 1000, 600}, {420, 470, 440, 490}},
       {},
       {470, 480, 670, 560}},
      {"the column and a dot: clear of both", {{620, 80, 1000, 600}}, {{350, 500, 370, 520}}, {395, 480, 595, 560}},
      {"a dot in the middle alone: beside it", {}, {{490, 530, 510, 550}}, {49, 520, 449, 560}},
      {"no gap leaves the column and the dots in view: the column counts",
       {{620, 80, 1000, 600}},
       {{200, 530, 220, 550}, {420, 530, 440, 550}},
       {114, 520, 514, 560}},
      {"what should stay in view spans the line: the middle", {}, {{0, 530, 1000, 550}}, {300, 520, 700, 560}},
      {"no gap at all: the middle", {{0, 500, 1000, 600}}, {}, {300, 520, 700, 560}},
  };
  for (const Case& c : cases) {
    const ToastPlace place = place_toast(window, c.keep, c.rather, wrapping_toast, room);
    EXPECT_NEAR(place.rect.left, c.expected.left, 0.01) << c.what;
    EXPECT_NEAR(place.rect.top, c.expected.top, 0.01) << c.what;
    EXPECT_NEAR(place.rect.right, c.expected.right, 0.01) << c.what;
    EXPECT_NEAR(place.rect.bottom, c.expected.bottom, 0.01) << c.what;
    EXPECT_GE(place.max_width, place.rect.width()) << c.what;
  }
}

// After a save the toast names the file and its folder and offers "Show folder" for several seconds. At
// the sizes people run the editor at, in German (the longest texts), it covers none of the output
// panel's controls and not its "Print" heading, and it is whole inside the window. The panel's controls
// are found as a person finds them: the pointer goes over every spot the toast takes (with the toast
// gone) and whatever widget of the column it hovers counts.
TEST(Toast, ASavedSheetsToastLeavesTheOutputPanelReadableAndReachable) {
  for (const ImVec2 display : {ImVec2(720, 520), ImVec2(1240, 820), ImVec2(1366, 768), ImVec2(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(display.x)) + " x " + std::to_string(static_cast<int>(display.y)));
    EditorFixture editor(display);
    editor.state.lang = Lang::De;
    editor.open(900, 1200, {{450, 260}, {450, 760}});
    for (int i = 0; i < 3; ++i) editor.frame();

    // The user scrolls the column down to the print sheet, if it is not in view, and saves it.
    const ImGuiWindow* column = cards_column();
    ASSERT_NE(column, nullptr);
    ImGui::GetIO().MouseWheel = -30;
    editor.frame(ImVec2(column->Pos.x + column->Size.x / 2, column->Pos.y + column->Size.y / 2));
    ImGui::GetIO().MouseWheel = 0;
    for (int i = 0; i < 3; ++i) editor.frame();
    const auto button = ScreenText().find(tr(Lang::De, TextKey::SaveSheetPdf));
    ASSERT_TRUE(button);
    const std::filesystem::path folder = editor.headless.scratch() / "Passfotos";
    std::filesystem::create_directories(folder);
    editor.headless.platform.dialog_answers.emplace_back(folder / "portrait-us-passport-print-4x6in.pdf");
    editor.click(button->rect.centre());
    ASSERT_TRUE(editor.state.status && editor.state.status->success) << "the sheet was saved";
    for (int i = 0; i < 3; ++i) editor.frame();

    const ImGuiWindow* window = drawn_window("##toast");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ScreenText().find(tr(Lang::De, TextKey::ShowFolder)));
    const DrawnRect toast{window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y)};
    SCOPED_TRACE("the toast at " + describe(toast));
    EXPECT_GE(toast.min.x, 0);
    EXPECT_LE(toast.max.x, display.x);
    EXPECT_NEAR(toast.max.y, display.y - 40, 0.5) << "40 px above the bottom";

    // The rest without the toast, so that the pointer reaches what lies beneath it.
    editor.state.status.reset();
    editor.frame();
    const auto heading = ScreenText().find(tr(Lang::De, TextKey::Print));
    ASSERT_TRUE(heading);
    EXPECT_FALSE(overlap(toast, heading->rect)) << "the heading at " << describe(heading->rect);
    const ImVec2 from(std::max(toast.min.x, column->Pos.x), std::max(toast.min.y, column->Pos.y));
    const ImVec2 to(std::min(toast.max.x, column->Pos.x + column->Size.x),
                    std::min(toast.max.y, column->Pos.y + column->Size.y));
    bool covered = false;
    for (float y = from.y + 1; y < to.y && !covered; y += 4) {
      for (float x = from.x + 1; x < to.x && !covered; x += 6) {
        editor.frame(ImVec2(x, y));
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.HoveredId != 0 && g.HoveredWindow == column) {
          covered = true;
          ADD_FAILURE() << "a control of the column at (" << x << ", " << y << ") is under the toast";
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavimoro
