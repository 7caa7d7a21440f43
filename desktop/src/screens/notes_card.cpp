#include <imgui.h>

#include <string>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {
namespace {

// Text that opens an address: underlined while the pointer is on it, the hand pointer, a focus frame
// for the keyboard. Clicked by pointer, keyboard or assistive technology alike.
bool link(const std::string& text, Colour colour, const Ui& ui) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ui.px(0, 1));
  const bool clicked = ImGui::Button(text.c_str());
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y - 1), colour.u32(), 1.0f);
  }
  return clicked;
}

}  // namespace

void draw_notes_card(const AppState& state, Ui& ui) {
  Card card;
  begin_card(card, ui);
  const float left = ImGui::GetCursorScreenPos().x;
  wrapped_text_in(tr(state.lang, TextKey::DisclaimerNoEdits), ui.fonts.small, ui.look.secondary_text);
  ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetItemRectMax().y + ui.px(4)));
  wrapped_text_in(tr(state.lang, TextKey::DisclaimerNoPromise), ui.fonts.small, ui.look.secondary_text);
  if (!state.spec->rules_url.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetItemRectMax().y + ui.px(8)));
    // Brand blue is too dim to read as text on the dark card; the link takes a lighter blue there.
    const Colour colour = ui.look.dark ? Colour{122, 167, 245} : ui.look.brand_blue;
    if (link(std::string(tr(state.lang, TextKey::OfficialRules)), colour, ui)) {
      ui.ask(intent::OpenAddress{std::string(state.spec->rules_url)});
    }
  }
  end_card(card, ui.look);
}

}  // namespace tavimoro
