/*
 * Turns check findings into sorted, translated lines and draws them as a card. Both the drawing in
 * draw_check_panel and the forecast in check_list_height take their lines from check_lines, so
 * they agree on what is shown and in which order. The forecast repeats the arithmetic of draw_line
 * without drawing, so a change to a size or gap in one belongs in the other too. The list height
 * passed to draw_check_panel is a floor: a shorter list is padded to it, a longer one grows the
 * card.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/translations.h"
#include "screens/check_panel.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {
namespace {

CheckIcon icon_for(Severity severity) {
  switch (severity) {
    case Severity::Good: return CheckIcon::Tick;
    case Severity::Warning: return CheckIcon::Exclamation;
    case Severity::Problem: return CheckIcon::Cross;
  }
  // Reached only by a value outside the enum; it shows as the worst case, as in rank and
  // severity_colour.
  return CheckIcon::Cross;
}

int rank(Severity severity) {
  switch (severity) {
    case Severity::Problem: return 0;
    case Severity::Warning: return 1;
    case Severity::Good: return 2;
  }
  return 0;
}

}  // namespace

std::vector<CheckLine> check_lines(std::span<const CheckFinding> findings, Lang lang) {
  std::vector<CheckFinding> sorted(findings.begin(), findings.end());
  // Worst first; the stable sort keeps the caller's order among findings of equal severity.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return rank(a.severity) < rank(b.severity); });
  // After the sort the front is the worst finding, so a Good front means all are good. No findings
  // at all count as good too.
  const bool all_good = sorted.empty() || sorted.front().severity == Severity::Good;
  std::vector<CheckLine> lines;
  if (all_good) lines.push_back({tr(lang, TextKey::LooksGood), Severity::Good, CheckIcon::Tick});
  for (const CheckFinding& finding : sorted) {
    // FaceFound is news only while nothing is wrong: alone and Good it gives two lines, LooksGood
    // and its own; beside a warning it is dropped and the warning stands alone.
    if (finding.kind == FindingKind::FaceFound && !all_good) continue;
    lines.push_back({tr(lang, finding_message(finding.kind)), finding.severity, icon_for(finding.severity)});
  }
  return lines;
}

Colour severity_colour(Severity severity, const Look& look) {
  switch (severity) {
    case Severity::Good: return look.good;
    case Severity::Warning: return look.warning;
    case Severity::Problem: return look.problem;
  }
  return look.problem;
}

namespace {

// Points, like every size here.
constexpr float ICON_SIDE = 22;
constexpr float ICON_RADIUS = 10;
constexpr float GLYPH_STROKE = 2.2f;
constexpr float ICON_TEXT_GAP = 8;
constexpr float LINE_GAP = 4;

constexpr float LIST_TOP = 2;  // between the heading and the first line

void draw_icon(ImDrawList* draw, const Ui& ui, ImVec2 centre, CheckIcon icon, Colour colour) {
  const ImU32 white = IM_COL32_WHITE;
  // Glyph offsets are points from the centre, with y growing downwards.
  const auto at = [&](float x, float y) { return ImVec2(centre.x + ui.px(x), centre.y + ui.px(y)); };
  const float stroke = ui.px(GLYPH_STROKE);
  draw->AddCircleFilled(centre, ui.px(ICON_RADIUS), colour.u32(), 32);
  switch (icon) {
    case CheckIcon::Tick: {
      const ImVec2 points[] = {at(-4.5f, 0.5f), at(-1.2f, 3.8f), at(4.8f, -3.6f)};
      draw->AddPolyline(points, 3, white, ImDrawFlags_None, stroke);
      break;
    }
    case CheckIcon::Exclamation:
      draw->AddLine(at(0, -5), at(0, 1.5f), white, stroke);
      draw->AddCircleFilled(at(0, 5), ui.px(1.4f), white, 12);
      break;
    case CheckIcon::Cross:
      draw->AddLine(at(-4, -4), at(4, 4), white, stroke);
      draw->AddLine(at(-4, 4), at(4, -4), white, stroke);
      break;
  }
}

// The icon, then the message beside it, its first line centred on the icon.
void draw_line(const CheckLine& line, const Ui& ui) {
  const Colour colour = severity_colour(line.severity, ui.look);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float side = ui.px(ICON_SIDE);
  draw_icon(ImGui::GetWindowDrawList(), ui, ImVec2(at.x + side / 2, at.y + side / 2), line.icon, colour);
  // Draw-list shapes take no room in the layout; the dummy reserves the icon's square so that
  // SameLine lands beside it.
  ImGui::Dummy(ImVec2(side, side));
  ImGui::SameLine(0, ui.px(ICON_TEXT_GAP));
  ImGui::PushFont(ui.fonts.body);
  const float text_height = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  // With a 22 px icon and 16 px text the message starts 3 px below the icon's top.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y + (side - text_height) / 2));
  wrapped_text_in(line.text, ui.fonts.body, colour);
  // The next line starts under the taller of icon and text. The item rectangle is that of the last
  // item, so this has to follow the text directly.
  ImGui::SetCursorScreenPos(ImVec2(at.x, std::max(at.y + side, ImGui::GetItemRectMax().y) + ui.px(LINE_GAP)));
}

}  // namespace

float check_list_height(std::span<const CheckFinding> findings, Lang lang, ImFont* font, float inner_width,
                        float scale) {
  // As draw_line lays them out: each message's first line centred on its icon.
  const float side = ICON_SIDE * scale;
  const float line_gap = LINE_GAP * scale;
  const float width = inner_width - side - ICON_TEXT_GAP * scale;
  float height = LIST_TOP * scale;
  for (const CheckLine& line : check_lines(findings, lang)) {
    const auto lines = static_cast<float>(wrap_lines(line.text, font, width).size());
    // With scale 1 and a 16 px font, one line takes max(22, 3 + 16) + 4 = 26 px, two lines max(22,
    // 3 + 32) + 4 = 39 px.
    height += std::max(side, (side - font->FontSize) / 2 + lines * font->FontSize) + line_gap;
  }
  return height - line_gap;
}

float draw_check_panel(const AppState& state, Ui& ui, float list_height) {
  Card card;
  begin_card(card, ui);
  text_in(tr(state.lang, TextKey::PhotoCheck), ui.fonts.heading, ui.look.brand_blue);
  const ImVec2 below = ImGui::GetCursorScreenPos();
  float drawn = 0;
  if (state.finished) {
    ImGui::SetCursorScreenPos(ImVec2(below.x, below.y + ui.px(LIST_TOP)));
    for (const CheckLine& line : check_lines(state.finished->findings, state.lang)) draw_line(line, ui);
    // The last line's gap is not the card's padding.
    drawn = ImGui::GetCursorScreenPos().y - ui.px(LINE_GAP) - below.y;
  }
  // Without a finished photo `drawn` stays 0 and list_height alone holds the room open.
  const float height = std::max(drawn, list_height);
  if (height > 0) {
    ImGui::SetCursorScreenPos(ImVec2(below.x, below.y + height));
    // Moving the cursor does not by itself extend the content; an empty item at the new place
    // does.
    ImGui::Dummy(ImVec2(0, 0));
  }
  end_card(card, ui.look);
  return height;
}

}  // namespace tavimoro
