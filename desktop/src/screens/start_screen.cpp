#include <imgui.h>

#include <algorithm>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {
namespace {

constexpr float MAX_WIDTH = 760;
constexpr float CARD_GAP = 12;
constexpr float ICON_SIDE = 96;

void draw_open_card(const AppState& state, Ui& ui, float width) {
  Card card;
  begin_card(card, width);
  const float inner = card.inner_width;
  const float left = ImGui::GetCursorPosX();
  if (state.icon) {
    ImGui::SetCursorPosX(left + (inner - ICON_SIDE) / 2);
    ImGui::Image(reinterpret_cast<ImTextureID>(state.icon->id()), ImVec2(ICON_SIDE, ICON_SIDE));
  }
  gap(8);
  if (state.pending) {
    constexpr float SPINNER = 26;
    ImGui::SetCursorPosX(left + (inner - SPINNER) / 2);
    spinner(SPINNER, ui.look.brand_blue, ui.time);
    gap(4);
    ImGui::SetCursorPosX(left);
    centred_text(tr(state.lang, TextKey::FindingFace), ui.fonts.text_17, ui.look.text, inner);
  } else {
    const std::string label(tr(state.lang, TextKey::OpenPhoto));
    ImGui::PushFont(ui.fonts.text_17);
    const float button_width = std::max(240.0f, ImGui::CalcTextSize(label.c_str()).x + 48);
    ImGui::SetCursorPosX(left + (inner - button_width) / 2);
    if (primary_button(label.c_str(), ImVec2(button_width, 46), ui.look)) ui.ask(intent::OpenPhotoDialog{});
    ImGui::PopFont();
    gap(2);
    ImGui::SetCursorPosX(left);
    centred_text(tr(state.lang, TextKey::DragHint), ui.fonts.text, ui.look.secondary_text, inner);
  }
  gap(6);
  ImGui::SetCursorPosX(left);
  centred_wrapped_text(tr(state.lang, TextKey::PrivacyNote), ui.fonts.text_12_5, ui.look.secondary_text, inner);
  end_card(card, ui.look);
}

}  // namespace

void draw_start_screen(const AppState& state, Ui& ui) {
  const float available = ImGui::GetContentRegionAvail().x;
  const float width = std::min(available, MAX_WIDTH);
  const float left = ImGui::GetCursorPosX() + (available - width) / 2;
  gap(12);
  ImGui::SetCursorPosX(left);
  draw_open_card(state, ui, width);
  gap(CARD_GAP - ImGui::GetStyle().ItemSpacing.y);
  ImGui::SetCursorPosX(left);
  Card tips;
  begin_card(tips, width);
  draw_tips(state, ui);
  end_card(tips, ui.look);
}

}  // namespace tavimoro
