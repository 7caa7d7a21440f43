#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {

void draw_drop_overlay(const AppState& state, Ui& ui) {
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const float inset = ui.px(16);
  draw->AddRectFilled(ImVec2(0, 0), size, IM_COL32(0, 0, 0, 140));
  draw->AddRect(ImVec2(inset, inset), ImVec2(size.x - inset, size.y - inset), ui.look.brand_blue.u32(), ui.px(24), 0,
                ui.px(3));
  const std::string_view text = tr(state.lang, TextKey::DropPhoto);
  ImFont* font = ui.fonts.banner;
  const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  draw->AddText(font, font->FontSize, ImVec2((size.x - text_size.x) / 2, (size.y - text_size.y) / 2),
                IM_COL32(255, 255, 255, 255), text.data(), text.data() + text.size());
}

void draw_toast(const AppState& state, Ui& ui) {
  if (!state.status) return;
  const StatusMessage& status = *state.status;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const ImVec2 padding = ui.px(18, 10);
  ImGui::SetNextWindowPos(ImVec2(size.x / 2, size.y - ui.px(40)), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ui.px(14));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, (status.success ? ui.look.toast_success : ui.look.toast_error).vec4());
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  // Only a toast with a button takes the pointer; the others let it through to what lies beneath.
  if (ImGui::Begin("##toast", nullptr, status.folder ? FLAGS : FLAGS | ImGuiWindowFlags_NoInputs)) {
    // Over the information windows too, even the one the user clicked last.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const Colour text = status.success && ui.look.dark ? Colour{0, 0, 0} : Colour{255, 255, 255};
    // A long text (a file name the user typed, a long translation) wraps instead of running past the
    // window's edges.
    const float widest = std::max(size.x - 2 * (ui.px(16) + padding.x), 1.0f);
    ImFont* font = ui.fonts.body;
    const float natural =
        font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, status.text.data(), status.text.data() + status.text.size()).x;
    if (natural <= widest) {
      text_in(status.text, font, text);
    } else {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + widest);
      wrapped_text_in(status.text, font, text);
      ImGui::PopTextWrapPos();
    }
    if (status.folder) {
      const std::string label = with_id(tr(state.lang, TextKey::ShowFolder), "show-folder");
      ImGui::PushStyleColor(ImGuiCol_Text, text.vec4());
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Colour{text.r, text.g, text.b, 40}.vec4());
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, Colour{text.r, text.g, text.b, 70}.vec4());
      ImGui::PushStyleColor(ImGuiCol_Border, Colour{text.r, text.g, text.b, 150}.vec4());
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
      ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ui.px(8));
      if (ImGui::Button(label.c_str())) ui.ask(intent::ShowFolder{*status.folder});
      ImGui::PopStyleVar(2);
      ImGui::PopStyleColor(5);
    }
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace tavimoro
