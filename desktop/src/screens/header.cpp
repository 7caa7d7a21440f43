/*
 * Draws the header's controls: a settings button with its drop-down menu, and beside it the picker
 * for the photo spec. They are drawn from AppState and do not write to it: each choice leaves
 * through ui.ask as an intent, and the marked entries follow the state. The colours and border
 * that draw_header pushes stay in force for both controls and the open menu, so they are popped
 * only after the two are drawn.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"
#include "storage/settings.h"
#include "tavimoro/specs.h"

namespace tavimoro {
namespace {

constexpr float PICKER_WIDTH = 280;
constexpr const char* MENU_ID = "settings menu";

void heading(TextKey key, const AppState& state, const Ui& ui) {
  text_in(tr(state.lang, key), ui.fonts.label, ui.look.secondary_text);
}

void draw_menu(const AppState& state, Ui& ui) {
  heading(TextKey::Language, state, ui);
  for (const Lang lang : ALL_LANGS) {
    // The visible name may change with the language, while the id part keeps the entry's identity
    // for the toolkit.
    const std::string name = with_id(lang_name(lang), lang_id(lang));
    // Also the language in use: choosing it again saves it, as an explicit choice.
    if (ImGui::Selectable(name.c_str(), lang == state.lang, ImGuiSelectableFlags_DontClosePopups)) {
      ui.ask(intent::SetLang{lang});
    }
  }

  ImGui::Separator();
  heading(TextKey::Look, state, ui);
  static constexpr std::pair<Theme, TextKey> LOOKS[] = {
      {Theme::System, TextKey::LookSystem}, {Theme::Light, TextKey::LookLight}, {Theme::Dark, TextKey::LookDark}};
  for (const auto& [theme, key] : LOOKS) {
    const std::string name = with_id(tr(state.lang, key), theme_id(theme));
    if (ImGui::Selectable(name.c_str(), theme == state.theme, ImGuiSelectableFlags_DontClosePopups)) {
      ui.ask(intent::SetTheme{theme});
    }
  }

  ImGui::Separator();
  heading(TextKey::SendFeedback, state, ui);
  for (const bool liked : {true, false}) {
    const std::string name =
        with_id(tr(state.lang, liked ? TextKey::FeedbackLike : TextKey::FeedbackWrong), liked ? "like" : "wrong");
    // Puts the second button beside the first; the first starts its own row.
    if (!liked) ImGui::SameLine();
    if (ImGui::Button(name.c_str())) {
      ui.ask(intent::SendFeedback{liked});
      // Unlike a plain selectable, a button does not close the popup it is in, so this is done by
      // hand here and for the windows below.
      ImGui::CloseCurrentPopup();
    }
  }

  ImGui::Separator();
  static constexpr std::pair<InfoWindow, TextKey> WINDOWS[] = {{InfoWindow::Tips, TextKey::HowToTakePhoto},
                                                               {InfoWindow::About, TextKey::AboutTitle},
                                                               {InfoWindow::Licenses, TextKey::Licenses}};
  for (const auto& [window, key] : WINDOWS) {
    const std::string name = with_id(tr(state.lang, key), std::to_string(static_cast<int>(window)));
    // A width of -FLT_MIN stretches the button to the right edge of the menu.
    if (ImGui::Button(name.c_str(), ImVec2(-FLT_MIN, 0))) {
      ui.ask(intent::ShowWindow{window, true});
      ImGui::CloseCurrentPopup();
    }
  }
}

void draw_settings_button(const AppState& state, Ui& ui) {
  const std::string name = with_id(tr(state.lang, TextKey::Settings), "settings");
  ImGui::PushStyleColor(ImGuiCol_Text, ui.look.settings_text.vec4());
  const bool clicked = ImGui::Button(name.c_str());
  // Popped before the menu is drawn, so the colour stays with the button's text.
  ImGui::PopStyleColor();
  // Read right after the button, because these calls describe the last item submitted.
  const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + ui.px(4));
  // Opening happens once, on the click; BeginPopup then returns true in each frame until the menu
  // closes. Both calls need the same id and the same place in the id stack.
  if (clicked) ImGui::OpenPopup(MENU_ID);
  // A drop-down under the button, whatever the toolkit would pick for a popup.
  ImGui::SetNextWindowPos(below, ImGuiCond_Appearing);
  // Pushed outside the condition, so push and pop stay paired whether or not the menu is open.
  ImGui::PushStyleColor(ImGuiCol_Separator, ui.look.card_border.vec4());
  if (ImGui::BeginPopup(MENU_ID)) {
    draw_menu(state, ui);
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
}

void draw_spec_picker(const AppState& state, Ui& ui) {
  ImGui::AlignTextToFramePadding();
  text_in(tr(state.lang, TextKey::PhotoFor), ui.fonts.body, ui.look.secondary_text);
  ImGui::SameLine();
  // The spec pointer must be set here; there is no fallback label.
  const std::string current = spec_label(state.lang, *state.spec);
  // Wider only for a label that would be cut off (the longest German one).
  const float needed =
      ImGui::CalcTextSize(current.c_str()).x + ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().FramePadding.x;
  // The frame height makes room for the square arrow button. At scale 1.5 the usual width is 420
  // px; a 380 px label with a 30 px arrow and 8 px padding on both sides needs 426 px and wins.
  // The width holds for the next item only, so the combo must follow directly.
  ImGui::SetNextItemWidth(std::max(ui.px(PICKER_WIDTH), needed));
  if (ImGui::BeginCombo("##spec", current.c_str(), ImGuiComboFlags_HeightLargest)) {
    for (const PhotoSpec& spec : all_specs()) {
      const std::string name = with_id(spec_label(state.lang, spec), spec.id);
      const bool chosen = spec.id == state.spec->id;
      if (ImGui::Selectable(name.c_str(), chosen)) ui.ask(intent::SetSpec{spec.id});
      // Opens the list with the current spec focused and scrolled into view.
      if (chosen) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
}

}  // namespace

void draw_header(const AppState& state, Ui& ui) {
  // The toolkit's frames are white, like the strip: the controls here take the window background
  // with a card border, so that they stand out in either look (the menu's buttons too).
  const Look& look = ui.look;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_Border, look.card_border.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBg, look.window_background.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, look.card_border.vec4());
  ImGui::PushStyleColor(ImGuiCol_Button, look.window_background.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.card_border.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.card_border.vec4());
  draw_settings_button(state, ui);
  ImGui::SameLine(0, ui.px(8));
  draw_spec_picker(state, ui);
  // The count must match the colour pushes above; too few pops would tint what is drawn after the
  // header.
  ImGui::PopStyleColor(6);
  ImGui::PopStyleVar();
}

}  // namespace tavimoro
