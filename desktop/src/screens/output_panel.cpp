#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"
#include "tavimoro/sheet.h"

namespace tavimoro {
namespace {

constexpr float SAVE_BUTTON_HEIGHT = 40;  // points
constexpr float SHEET_BUTTON_HEIGHT = 34;
constexpr float COPIES_WIDTH = 64;
// The largest request the layout is asked about; every paper holds far fewer copies of any spec.
constexpr std::uint64_t CAPACITY_PROBE = 999;

// The order people look for them in, not the table's.
constexpr std::array<PaperSize, 5> PAPER_ORDER{PaperSize::Photo4x6, PaperSize::Photo10x15, PaperSize::Photo5x7,
                                               PaperSize::Letter, PaperSize::A4};

// A translated label with an identifier of its own, so the widget stays the same one in every language.
std::string label_with_id(const AppState& state, TextKey key, const char* id) {
  return with_id(tr(state.lang, key), id);
}

// Beside the brand-blue button, the second choice: the card's fill inside a brand-blue outline.
bool secondary_button(const char* label, ImVec2 size, const Look& look) {
  ImGui::PushStyleColor(ImGuiCol_Button, look.header.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, mix(look.header, look.brand_blue, 0.12f).vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, mix(look.header, look.brand_blue, 0.22f).vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.brand_blue.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  return clicked;
}

float widest_paper_label() {
  float widest = 0;
  for (const PaperSize size : PAPER_ORDER) {
    const std::string_view label = paper(size).label;
    widest = std::max(widest, ImGui::CalcTextSize(label.data(), label.data() + label.size()).x);
  }
  return widest;
}

void draw_paper_and_copies(const AppState& state, Ui& ui) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::AlignTextToFramePadding();
  text_in(tr(state.lang, TextKey::Paper), ui.fonts.body, ui.look.text);
  ImGui::SameLine();
  const std::string current(paper(state.paper).label);
  const FieldLook fields(ui.look);
  ImGui::SetNextItemWidth(widest_paper_label() + 2 * style.FramePadding.x + ImGui::GetFrameHeight());
  if (ImGui::BeginCombo("##paper", current.c_str())) {
    for (const PaperSize size : PAPER_ORDER) {
      const std::string label(paper(size).label);
      const bool chosen = size == state.paper;
      // The current paper counts too: choosing it again starts the copies afresh.
      if (ImGui::Selectable(label.c_str(), chosen)) ui.ask(intent::SetPaper{size});
      if (chosen) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }

  ImGui::SameLine(0, 2 * style.ItemSpacing.x);
  text_in(tr(state.lang, TextKey::Copies), ui.fonts.body, ui.look.text);
  ImGui::SameLine();
  // Only what is shown is limited to what fits; the request itself is kept, and the layout takes as
  // many of it as the paper holds.
  const std::size_t fits = layout_sheet(*state.spec, state.paper, CAPACITY_PROBE).positions.size();
  const int most = static_cast<int>(std::max<std::size_t>(fits, 1));
  int shown = static_cast<int>(std::min<std::uint64_t>(state.copies, static_cast<std::uint64_t>(most)));
  ImGui::SetNextItemWidth(ui.px(COPIES_WIDTH));
  if (ImGui::DragInt("##copies", &shown, 0.25f, 1, most, "%d", ImGuiSliderFlags_AlwaysClamp)) {
    ui.ask(intent::SetCopies{static_cast<std::uint64_t>(std::clamp(shown, 1, most))});
  }
}

// Side by side in two equal halves when both labels fit there, else one above the other: the longer
// translations do not fit a narrow column twice.
void draw_sheet_buttons(const AppState& state, Ui& ui, float available) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string pdf = label_with_id(state, TextKey::SaveSheetPdf, "save-sheet-pdf");
  const std::string jpeg = label_with_id(state, TextKey::SaveSheetJpeg, "save-sheet-jpeg");
  const float half = (available - style.ItemSpacing.x) / 2;
  const float needed =
      std::max(ImGui::CalcTextSize(pdf.c_str(), nullptr, true).x, ImGui::CalcTextSize(jpeg.c_str(), nullptr, true).x) +
      2 * style.FramePadding.x;
  const bool one_row = needed <= half;
  const float width = one_row ? half : available;
  if (primary_button(pdf.c_str(), ImVec2(width, ui.px(SHEET_BUTTON_HEIGHT)), ui.look)) {
    ui.ask(intent::SaveSheet{SheetFormat::Pdf});
  }
  if (one_row) ImGui::SameLine();
  if (secondary_button(jpeg.c_str(), ImVec2(width, ui.px(SHEET_BUTTON_HEIGHT)), ui.look)) {
    ui.ask(intent::SaveSheet{SheetFormat::Jpeg});
  }
}

}  // namespace

float draw_output_panel(const AppState& state, Ui& ui) {
  Card card;
  begin_card(card, ui);
  const std::string save_online = label_with_id(state, TextKey::SaveOnline, "save-online");
  if (primary_button(save_online.c_str(), ImVec2(card.inner_width, ui.px(SAVE_BUTTON_HEIGHT)), ui.look)) {
    ui.ask(intent::SaveOnline{});
  }
  wrapped_text_in(tr(state.lang, TextKey::SaveOnlineHint), ui.fonts.small, ui.look.secondary_text);
  gap(ui.px(8));
  text_in(tr(state.lang, TextKey::Print), ui.fonts.heading, ui.look.brand_blue);
  draw_paper_and_copies(state, ui);
  gap(ui.px(2));
  draw_sheet_buttons(state, ui, card.inner_width);
  const float buttons_bottom = ImGui::GetItemRectMax().y;
  wrapped_text_in(tr(state.lang, TextKey::PrintHint), ui.fonts.small, ui.look.secondary_text);
  end_card(card, ui.look);
  return buttons_bottom;
}

}  // namespace tavimoro
