// The output panel drawn alone in a window as wide as the editor's right column, with the pointer set on
// ImGuiIO: widgets are found by hovering, clicked and dragged as a person would.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/actions.h"
#include "gui_harness.h"
#include "screens/look.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {
namespace {

constexpr const char* WINDOW = "##panel-test";
constexpr float HEIGHT = 640;

class OutputPanel : public ::testing::Test {
 protected:
  void SetUp() override { install_visuals(false, 1); }

  // One frame of the panel alone; intents are applied afterwards, as the frame loop does.
  std::vector<Intent> frame(float width = 440) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    time_ += 1.0 / 60;
    ImGui::NewFrame();
    Ui ui{headless_.fonts, look_for(false), time_, {}, false};
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, HEIGHT));
    ImGui::Begin(WINDOW, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw_output_panel(state_, ui);
    ImGui::End();
    ImGui::Render();
    apply_all(state_, gui_, ui.intents, time_);
    return ui.intents;
  }

  static ImGuiID id_in(const char* window, const char* id) {
    ImGuiWindow* found = ImGui::FindWindowByName(window);
    return found == nullptr ? 0 : found->GetIDNoKeepAlive(id);
  }

  // Where each widget of `window` is, to within the scan's step: the pointer visits a grid over the
  // window and every hovered widget grows its box.
  std::map<ImGuiID, ImRect> scan(const char* window, float width = 440) {
    frame(width);
    ImGuiWindow* found = ImGui::FindWindowByName(window);
    if (found == nullptr) return {};
    // Down to the content's end only: below it there is nothing to find.
    const ImRect area(found->Pos, ImVec2(found->Pos.x + found->Size.x,
                                         std::min(found->Pos.y + found->Size.y, found->DC.CursorMaxPos.y + 4)));
    std::map<ImGuiID, ImRect> boxes;
    ImGuiIO& io = ImGui::GetIO();
    for (float y = area.Min.y + 1; y < area.Max.y; y += 4) {
      for (float x = area.Min.x + 1; x < area.Max.x; x += 6) {
        io.MousePos = ImVec2(x, y);
        frame(width);
        const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
        if (hovered == 0) continue;
        auto [box, fresh] = boxes.try_emplace(hovered, ImRect(x, y, x, y));
        if (!fresh) box->second.Add(ImVec2(x, y));
      }
    }
    io.MousePos = ImVec2(-1, -1);
    return boxes;
  }

  ImVec2 centre_of(const char* window, const char* id, float width = 440) {
    const auto boxes = scan(window, width);
    const auto box = boxes.find(id_in(window, id));
    if (box == boxes.end()) {
      ADD_FAILURE() << "no widget " << id << " in " << window;
      return ImVec2(-1, -1);
    }
    return box->second.GetCenter();
  }

  std::vector<Intent> click(ImVec2 at, float width = 440) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(width);
    io.MouseDown[0] = true;
    std::vector<Intent> asked = frame(width);
    io.MouseDown[0] = false;
    const std::vector<Intent> released = frame(width);
    asked.insert(asked.end(), released.begin(), released.end());
    return asked;
  }

  // Presses at `at`, moves the pointer `dx` pixels to the side in 4-pixel steps, releases; the copies
  // the panel asked for along the way. The first step is past the toolkit's 3-pixel drag threshold, so
  // every pixel moved counts.
  std::vector<std::uint64_t> drag(ImVec2 at, float dx) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    // Half a second apart, two presses are no double click (which would type into the field instead).
    for (int i = 0; i < 30; ++i) frame();
    io.MouseDown[0] = true;
    std::vector<std::uint64_t> asked;
    const auto note = [&](const std::vector<Intent>& intents) {
      for (const Intent& intent : intents) {
        if (const auto* copies = std::get_if<intent::SetCopies>(&intent)) asked.push_back(copies->copies);
      }
    };
    note(frame());
    const float step = dx > 0 ? 4.0f : -4.0f;
    for (float moved = 0; moved != dx; moved += step) {
      io.MousePos.x += step;
      note(frame());
    }
    io.MouseDown[0] = false;
    note(frame());
    io.MousePos = ImVec2(-1, -1);
    frame();
    return asked;
  }

  testing::Headless headless_;
  Gui gui_ = headless_.gui();
  AppState state_;
  double time_ = 0;
};

TEST_F(OutputPanel, TheCopiesFieldRunsFromOneToWhatTheChosenPaperHolds) {
  struct Case {
    const char* spec;
    PaperSize paper;
    std::uint64_t most;
  };
  for (const Case& c : {Case{"id-2x2", PaperSize::Photo4x6, 2}, Case{"id-35x45", PaperSize::A4, 28},
                        Case{"us-passport", PaperSize::Letter, 15}}) {
    SCOPED_TRACE(c.spec);
    state_.spec = spec_by_id(c.spec);
    state_.paper = c.paper;
    state_.copies = DEFAULT_COPIES;
    const ImVec2 field = centre_of(WINDOW, "##copies");

    // Drawing alone never touches the request: the layout takes what fits of it.
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(state_.copies, DEFAULT_COPIES);

    // 99 shows as the maximum, so one step down (4 px at 0.25 per px) asks for one less than that.
    std::vector<std::uint64_t> asked = drag(field, -4);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), c.most - 1);
    EXPECT_EQ(state_.copies, c.most - 1);

    // Far to the right stops at the maximum.
    asked = drag(field, 300);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), c.most);
    EXPECT_EQ(state_.copies, c.most);
  }
}

TEST_F(OutputPanel, EveryPaperChoiceStartsTheCopiesAfresh) {
  state_.spec = spec_by_id("id-35x45");
  state_.paper = PaperSize::Photo4x6;

  const ImVec2 combo = centre_of(WINDOW, "##paper");
  click(combo);
  ASSERT_NE(ImGui::FindWindowByName("##Combo_00"), nullptr) << "the paper list did not open";
  const auto entries = scan("##Combo_00");
  const char* const ORDER[] = {"4 × 6 in", "10 × 15 cm", "5 × 7 in", "Letter", "A4"};
  float above = -1;
  for (const char* label : ORDER) {
    const auto entry = entries.find(id_in("##Combo_00", label));
    ASSERT_NE(entry, entries.end()) << label;
    EXPECT_GT(entry->second.GetCenter().y, above) << label << " is out of order";
    above = entry->second.GetCenter().y;
  }

  // The paper already chosen counts as a choice too.
  for (const auto& [label, paper] : {std::pair{"4 × 6 in", PaperSize::Photo4x6}, std::pair{"A4", PaperSize::A4}}) {
    SCOPED_TRACE(label);
    state_.copies = 5;
    frame();
    if (ImGui::FindWindowByName("##Combo_00") == nullptr || !ImGui::FindWindowByName("##Combo_00")->Active) {
      click(combo);
    }
    click(entries.at(id_in("##Combo_00", label)).GetCenter());
    EXPECT_EQ(state_.paper, paper);
    EXPECT_EQ(state_.copies, DEFAULT_COPIES);
  }
}

TEST_F(OutputPanel, TheThreeSaveButtonsAskForTheirSavesAndStayInsideTheCard) {
  struct Case {
    Lang lang;
    float width;  // the column at its widest and at its narrowest
  };
  for (const Case& c : {Case{Lang::En, 520}, Case{Lang::Fr, 360}, Case{Lang::De, 360}}) {
    SCOPED_TRACE(std::string(lang_id(c.lang)) + " at " + std::to_string(c.width));
    state_.lang = c.lang;
    frame(c.width);
    const auto boxes = scan(WINDOW, c.width);
    const auto at = [&](const char* id) -> ImRect {
      const auto box = boxes.find(id_in(WINDOW, id));
      if (box == boxes.end()) {
        ADD_FAILURE() << "no button " << id;
        return ImRect(-1, -1, -1, -1);
      }
      return box->second;
    };
    const ImRect online = at("###save-online");
    const ImRect pdf = at("###save-sheet-pdf");
    const ImRect jpeg = at("###save-sheet-jpeg");
    for (const ImRect& box : {online, pdf, jpeg}) {
      EXPECT_GE(box.Min.x, CARD_PADDING - 6);
      EXPECT_LE(box.Max.x, c.width - CARD_PADDING + 1);
    }
    EXPECT_GE(pdf.Min.y, online.Max.y);

    const auto only = [](const std::vector<Intent>& intents) -> const Intent* {
      return intents.size() == 1 ? &intents.front() : nullptr;
    };
    // Answer no dialog: the saves themselves are the saving tests' part.
    const auto asked_online = click(online.GetCenter(), c.width);
    ASSERT_NE(only(asked_online), nullptr);
    EXPECT_TRUE(std::holds_alternative<intent::SaveOnline>(*only(asked_online)));
    for (const auto& [box, format] : {std::pair{pdf, SheetFormat::Pdf}, std::pair{jpeg, SheetFormat::Jpeg}}) {
      const auto asked = click(box.GetCenter(), c.width);
      ASSERT_NE(only(asked), nullptr);
      const auto* sheet = std::get_if<intent::SaveSheet>(only(asked));
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->format, format);
    }
  }
}

}  // namespace
}  // namespace tavimoro
