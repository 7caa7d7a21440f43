/*
 * Lays out two cards of equal width, centred in the space available, from the state alone. The
 * first shows either a spinner or the open button, depending on `state.pending`, and a click only
 * queues an intent through `ui.ask`. The second is a frame around `draw_tips`.
 */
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
  begin_card(card, ui, width);
  const float inner = card.inner_width;
  const float left = ImGui::GetCursorPosX();
  if (state.icon) {
    const float side = ui.px(ICON_SIDE);
    ImGui::SetCursorPosX(left + (inner - side) / 2);
    ImGui::Image(reinterpret_cast<ImTextureID>(state.icon->id()), ImVec2(side, side));
  }
  gap(ui.px(8));
  if (state.pending) {
    const float spinner_side = ui.px(26);
    ImGui::SetCursorPosX(left + (inner - spinner_side) / 2);
    spinner(spinner_side, ui.look.brand_blue, ui.time);
    gap(ui.px(4));
    ImGui::SetCursorPosX(left);
    centred_text(tr(state.lang, TextKey::FindingFace), ui.fonts.lead, ui.look.text, inner);
  } else {
    const std::string label(tr(state.lang, TextKey::OpenPhoto));
    ImGui::PushFont(ui.fonts.lead);
    // At least 240 points wide, more when a translation needs it, with 24 points free on each side
    // of the label. The font must be pushed first, since CalcTextSize measures in the current one.
    const float button_width = std::max(ui.px(240), ImGui::CalcTextSize(label.c_str()).x + ui.px(48));
    ImGui::SetCursorPosX(left + (inner - button_width) / 2);
    if (primary_button(label.c_str(), ImVec2(button_width, ui.px(46)), ui.look)) ui.ask(intent::OpenPhotoDialog{});
    ImGui::PopFont();
    gap(ui.px(2));
    ImGui::SetCursorPosX(left);
    centred_text(tr(state.lang, TextKey::DragHint), ui.fonts.body, ui.look.secondary_text, inner);
  }
  gap(ui.px(6));
  ImGui::SetCursorPosX(left);
  centred_wrapped_text(tr(state.lang, TextKey::PrivacyNote), ui.fonts.small, ui.look.secondary_text, inner);
  end_card(card, ui.look);
}

}  // namespace

void draw_start_screen(const AppState& state, Ui& ui) {
  const float available = ImGui::GetContentRegionAvail().x;
  const float width = std::min(available, ui.px(MAX_WIDTH));
  const float left = ImGui::GetCursorPosX() + (available - width) / 2;
  gap(ui.px(12));
  ImGui::SetCursorPosX(left);
  draw_open_card(state, ui, width);
  // The layout adds its item spacing twice, after the card and after the gap itself; one of the
  // two is taken off here.
  gap(ui.px(CARD_GAP) - ImGui::GetStyle().ItemSpacing.y);
  ImGui::SetCursorPosX(left);
  Card tips;
  begin_card(tips, ui, width);
  draw_tips(state, ui);
  end_card(tips, ui.look);
}

}  // namespace tavimoro
