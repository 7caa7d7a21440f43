#include <imgui.h>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {

void draw_splash(const AppState& state, Ui& ui) {
  const float width = ImGui::GetContentRegionAvail().x;
  gap(0.28f * ImGui::GetContentRegionAvail().y);
  if (state.icon) {
    constexpr float SIDE = 128;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - SIDE) / 2);
    ImGui::Image(reinterpret_cast<ImTextureID>(state.icon->id()), ImVec2(SIDE, SIDE));
  }
  gap(12);
  centred_text("Tavimoro", ui.fonts.brand_40, ui.look.brand_blue, width);
  centred_text(tr(state.lang, TextKey::GettingReady), ui.fonts.text, ui.look.text, width);
}

}  // namespace tavimoro
