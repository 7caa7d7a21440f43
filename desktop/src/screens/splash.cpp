/*
 * Draws the waiting view from top to bottom through the layout cursor: a gap of 28% of the free
 * height, the icon when the state has one, then two lines of text centred in the width measured at
 * the start.
 */
#include <imgui.h>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {

void draw_splash(const AppState& state, Ui& ui) {
  const float width = ImGui::GetContentRegionAvail().x;
  gap(0.28f * ImGui::GetContentRegionAvail().y);
  if (state.icon) {
    const float side = ui.px(128);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - side) / 2);
    ImGui::Image(reinterpret_cast<ImTextureID>(state.icon->id()), ImVec2(side, side));
  }
  gap(ui.px(12));
  centred_text("Tavimoro", ui.fonts.brand, ui.look.brand_blue, width);
  centred_text(tr(state.lang, TextKey::GettingReady), ui.fonts.body, ui.look.text, width);
}

}  // namespace tavimoro
