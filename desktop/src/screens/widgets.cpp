#include "screens/widgets.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tavimoro {

void begin_card(Card& card, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  card.top_left = ImGui::GetCursorScreenPos();
  card.width = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  card.inner_width = std::max(card.width - 2 * CARD_PADDING, 1.0f);
  card.layers.Split(draw, 2);
  card.layers.SetCurrentChannel(draw, 1);
  ImGui::SetCursorScreenPos(ImVec2(card.top_left.x + CARD_PADDING, card.top_left.y + CARD_PADDING));
  ImGui::BeginGroup();
  // Wrapping text and full-width items stop at the card's inner edge.
  const float inner_right = card.top_left.x + CARD_PADDING + card.inner_width;
  ImGui::PushTextWrapPos(inner_right - ImGui::GetWindowPos().x + ImGui::GetScrollX());
  ImGui::PushItemWidth(card.inner_width);
}

void end_card(Card& card, const Look& look) {
  ImGui::PopItemWidth();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float bottom = ImGui::GetItemRectMax().y + CARD_PADDING;
  const ImVec2 bottom_right(card.top_left.x + card.width, bottom);
  card.layers.SetCurrentChannel(draw, 0);
  draw->AddRectFilled(card.top_left, bottom_right, look.header.u32(), CARD_ROUNDING);
  draw->AddRect(card.top_left, bottom_right, look.card_border.u32(), CARD_ROUNDING, 0, 1.0f);
  card.layers.Merge(draw);
  // The card's whole rectangle is one item to the layout around it.
  ImGui::SetCursorScreenPos(card.top_left);
  ImGui::Dummy(ImVec2(card.width, bottom - card.top_left.y));
}

bool primary_button(const char* label, ImVec2 size, const Look& look) {
  const Colour blue = look.brand_blue;
  const Colour hover{static_cast<std::uint8_t>(std::min(blue.r + 22, 255)), static_cast<std::uint8_t>(std::min(blue.g + 22, 255)),
                     static_cast<std::uint8_t>(std::min(blue.b + 22, 255))};
  const Colour active{static_cast<std::uint8_t>(blue.r * 0.85f), static_cast<std::uint8_t>(blue.g * 0.85f),
                      static_cast<std::uint8_t>(blue.b * 0.85f)};
  ImGui::PushStyleColor(ImGuiCol_Button, blue.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hover.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, active.vec4());
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleColor(4);
  return clicked;
}

void spinner(float size, Colour colour, double time) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const float thickness = std::max(2.0f, size / 8);
  const float radius = size / 2 - thickness / 2;
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  const float start = static_cast<float>(std::fmod(time, 1.0) * 2 * std::numbers::pi);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  Colour faint = colour;
  faint.a = 50;
  draw->AddCircle(centre, radius, faint.u32(), 32, thickness);
  draw->PathArcTo(centre, radius, start, start + 1.5f * std::numbers::pi_v<float>, 32);
  draw->PathStroke(colour.u32(), 0, thickness);
}

void text_in(std::string_view text, ImFont* font, Colour colour) {
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void wrapped_text_in(std::string_view text, ImFont* font, Colour colour) {
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  // TextWrapped wraps at the pushed wrap position, or at the window's edge when none is pushed.
  const std::string copy(text);
  ImGui::TextWrapped("%s", copy.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void centred_text(std::string_view text, ImFont* font, Colour colour, float width) {
  ImGui::PushFont(font);
  const float text_width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  ImGui::PopFont();
  const float x = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(x + std::max(0.0f, (width - text_width) / 2));
  text_in(text, font, colour);
}

void centred_wrapped_text(std::string_view text, ImFont* font, Colour colour, float width) {
  // Breaks lines the way the font's own wrapping does, then centres each.
  const char* begin = text.data();
  const char* const end = text.data() + text.size();
  std::vector<std::string_view> lines;
  while (begin < end) {
    const char* stop = font->CalcWordWrapPositionA(1.0f, begin, end, width);
    if (stop == begin) stop = begin + 1;
    std::string_view line(begin, static_cast<std::size_t>(stop - begin));
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back(line);
    begin = stop;
    while (begin < end && (*begin == ' ' || *begin == '\n')) ++begin;
  }
  for (const std::string_view line : lines) centred_text(line, font, colour, width);
}

void gap(float pixels) { ImGui::Dummy(ImVec2(0, pixels)); }

}  // namespace tavimoro
