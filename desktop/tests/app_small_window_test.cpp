// What floats over the window stays inside it when the window is small: the toast wraps a long text,
// and the information windows come back inside when the window shrinks under them.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/step.h"
#include "gui_harness.h"

namespace tavimoro {
namespace {

using testing::Headless;

FrameInput at(double time) { return FrameInput{time, {}, {}, {}}; }

const ImGuiWindow* drawn_window(const char* id) {
  const ImGuiWindow* found = ImGui::FindWindowByName(id);
  return found != nullptr && found->Active ? found : nullptr;
}

void expect_inside(const ImGuiWindow& window, ImVec2 display, const char* what) {
  EXPECT_GE(window.Pos.x, 0) << what;
  EXPECT_GE(window.Pos.y, 0) << what;
  EXPECT_LE(window.Pos.x + window.Size.x, display.x) << what;
  EXPECT_LE(window.Pos.y + window.Size.y, display.y) << what;
}

TEST(SmallWindow, ToastWrapsALongTextInsideTheWindowAndKeepsAShortOneOnOneLine) {
  const ImVec2 display(720, 520);
  Headless headless(display);
  Gui gui = headless.gui();
  AppState state = create_app(gui, {});
  headless.frame(state, gui, at(1));

  show_status(state, "Saved: a.jpg", 10, true);
  for (double t : {2.0, 2.1}) headless.frame(state, gui, at(t));
  const ImGuiWindow* toast = drawn_window("##toast");
  ASSERT_NE(toast, nullptr);
  const float one_line = toast->Size.y;
  EXPECT_LT(one_line, 2 * ImGui::GetTextLineHeight() + 20);

  // A file name typed in the save dialog can be as long as the system allows.
  show_status(state, "Saved: " + std::string(60, 'x') + " " + std::string(120, 'y') + ".jpg", 10, true);
  for (double t : {2.2, 2.3, 2.4}) headless.frame(state, gui, at(t));
  toast = drawn_window("##toast");
  ASSERT_NE(toast, nullptr);
  expect_inside(*toast, display, "the toast");
  EXPECT_GT(toast->Size.y, one_line + ImGui::GetTextLineHeight() / 2) << "more than one line";
  EXPECT_NEAR(toast->Pos.y + toast->Size.y, display.y - 40, 0.5) << "still 40 px above the bottom";
  EXPECT_NEAR(toast->Pos.x + toast->Size.x / 2, display.x / 2, 1) << "still centred";
}

// The toast shows over a window the user has just clicked, not behind it.
TEST(SmallWindow, ToastIsInFrontOfTheInformationWindows) {
  Headless headless(ImVec2(720, 520));
  Gui gui = headless.gui();
  AppState state = create_app(gui, {});
  headless.frame(state, gui, at(1));
  show_status(state, "Saved: a.jpg", 100, true);
  headless.frame(state, gui, at(2));
  state.show_about = true;
  headless.frame(state, gui, at(2.1));
  ImGui::FocusWindow(ImGui::FindWindowByName("###about"));
  for (double t : {2.2, 2.3}) headless.frame(state, gui, at(t));
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto place = [&](const char* id) {
    return g.Windows.index_from_ptr(g.Windows.find(ImGui::FindWindowByName(id)));
  };
  EXPECT_GT(place("##toast"), place("###about")) << "later in the display order is in front";
}

TEST(SmallWindow, InformationWindowsComeBackInsideWhenTheWindowShrinks) {
  Headless headless(ImVec2(1600, 1000));
  Gui gui = headless.gui();
  AppState state = create_app(gui, {});
  state.show_tips = state.show_about = state.show_licenses = true;
  headless.frame(state, gui, at(1));
  double t = 2;  // past the splash
  for (int i = 0; i < 3; ++i) headless.frame(state, gui, at(t += 0.1));
  for (const char* id : {"###tips", "###about", "###licenses"}) ASSERT_NE(drawn_window(id), nullptr) << id;

  const ImVec2 small(720, 520);
  ImGui::GetIO().DisplaySize = small;
  for (int i = 0; i < 3; ++i) headless.frame(state, gui, at(t += 0.1));
  for (const char* id : {"###tips", "###about", "###licenses"}) {
    const ImGuiWindow* window = drawn_window(id);
    ASSERT_NE(window, nullptr) << id;
    expect_inside(*window, small, id);
  }
}

}  // namespace
}  // namespace tavimoro
