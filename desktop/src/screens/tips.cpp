#include <imgui.h>

#include <array>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {

void draw_tips(const AppState& state, Ui& ui) {
  // The order people read them in; the six-months tip comes before the babies.
  static constexpr std::array TIPS{TextKey::TipWall,         TextKey::TipLight,   TextKey::TipCamera,
                                   TextKey::TipLookStraight, TextKey::TipGlasses, TextKey::TipNoFilters,
                                   TextKey::TipSpace,        TextKey::TipRecent,  TextKey::TipBabies};
  const float bullet = ui.px(18);
  text_in(tr(state.lang, TextKey::TipsTitle), ui.fonts.title, ui.look.brand_blue);
  gap(ui.px(4));
  for (const TextKey tip : TIPS) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Centre the bullet on the first line of text, whose height may differ from the square's.
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 centre(at.x + bullet / 2, at.y + std::max(bullet, line) / 2);
    ImGui::GetWindowDrawList()->AddCircleFilled(centre, ui.px(4), ui.look.brand_blue.u32(), 16);
    ImGui::Dummy(ImVec2(bullet, bullet));
    ImGui::SameLine(0, ui.px(4));
    wrapped_text_in(tr(state.lang, tip), ui.fonts.body, ui.look.text);
  }
}

}  // namespace tavimoro
