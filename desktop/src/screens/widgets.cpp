/*
 * Drawing helpers on top of ImGui: cards, field colours, a button, a spinner and text in a given
 * font and colour. A card is painted in two layers, so `begin_card` and `end_card` must pair up
 * around the content, in the same window. Text that wraps goes through `wrap_lines`, which
 * measures with the font and prefers to end lines at blanks; the left-aligned and the centred
 * variants both build on it. Style changes are undone before a helper returns, except those held
 * by a `FieldLook` or an open card.
 */
#include "screens/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tavimoro {

// ImGui takes the widget's identity from the `###` on, so the visible text can change, with the
// language for example, without the widget losing its state.
std::string with_id(std::string_view text, std::string_view id) {
  std::string label(text);
  label += "###";
  label += id;
  return label;
}

// The style lasts as long as the object. The destructor pops exactly the six colours and one
// variable pushed here, so a push added here needs its count changed there.
FieldLook::FieldLook(const Look& look) {
  const Colour field = look.window_background;
  const Colour hovered = mix(field, look.brand_blue, 0.10f);
  const Colour active = mix(field, look.brand_blue, 0.18f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, field.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, hovered.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, active.vec4());
  ImGui::PushStyleColor(ImGuiCol_Button, field.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.card_border.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
}

FieldLook::~FieldLook() {
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(6);
}

// The content is drawn first, on channel 1, because the card's height is known only afterwards;
// `end_card` paints the background on channel 0, which the merge puts underneath. A width of zero
// or less takes all the width available.
void begin_card(Card& card, const Ui& ui, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  card.padding = ui.px(CARD_PADDING);
  card.rounding = ui.px(CARD_ROUNDING);
  const float padding = card.padding;
  card.top_left = ImGui::GetCursorScreenPos();
  card.width = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  card.inner_width = std::max(card.width - 2 * padding, 1.0f);
  card.layers.Split(draw, 2);
  card.layers.SetCurrentChannel(draw, 1);
  ImGui::SetCursorScreenPos(ImVec2(card.top_left.x + padding, card.top_left.y + padding));
  ImGui::BeginGroup();
  // Wrapping text and full-width items stop at the card's inner edge.
  const float inner_right = card.top_left.x + padding + card.inner_width;
  // The wrap position counts from the window's scrolled content, not from the screen, hence the
  // conversion.
  ImGui::PushTextWrapPos(inner_right - ImGui::GetWindowPos().x + ImGui::GetScrollX());
  ImGui::PushItemWidth(card.inner_width);
}

void end_card(Card& card, const Look& look) {
  ImGui::PopItemWidth();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // EndGroup has just made the whole content the last item, so its rectangle gives the lowest
  // point reached.
  const float bottom = ImGui::GetItemRectMax().y + card.padding;
  const ImVec2 bottom_right(card.top_left.x + card.width, bottom);
  card.layers.SetCurrentChannel(draw, 0);
  draw->AddRectFilled(card.top_left, bottom_right, look.header.u32(), card.rounding);
  draw->AddRect(card.top_left, bottom_right, look.card_border.u32(), card.rounding, 0, 1.0f);
  card.layers.Merge(draw);
  // The card's whole rectangle is one item to the layout around it.
  ImGui::SetCursorScreenPos(card.top_left);
  ImGui::Dummy(ImVec2(card.width, bottom - card.top_left.y));
}

bool primary_button(const char* label, ImVec2 size, const Look& look) {
  const Colour blue = look.brand_blue;
  // The sums are ints and are capped before narrowing: 250 + 22 would otherwise wrap round to 16.
  const Colour hover{static_cast<std::uint8_t>(std::min(blue.r + 22, 255)),
                     static_cast<std::uint8_t>(std::min(blue.g + 22, 255)),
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
  // The radius runs to the middle of the stroke, so the ring's outer edge stays within `size`: 26
  // gives a thickness of 3.25 and a radius of 11.375.
  const float radius = size / 2 - thickness / 2;
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  // One turn a second. The fraction is taken while `time` is still a double, so the angle stays
  // exact however long the program runs.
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

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view TIMES = "\u00d7";

// Whether a line may end at `at` (its blanks dropped): only between words, and not beside a "×", which
// holds a size such as 10 × 15 together.
bool may_end_line(const char* begin, const char* at, const char* end) {
  if (at >= end) return true;
  // Inside a word. Reading `at[-1]` needs `at` to be past `begin`, which both calls in
  // `wrap_lines` ensure.
  if (!is_blank(*at) && !is_blank(at[-1])) return false;
  const char* left = at;
  while (left > begin && is_blank(left[-1])) --left;
  const char* right = at;
  while (right < end && is_blank(*right)) ++right;
  const std::string_view before(begin, static_cast<std::size_t>(left - begin));
  const std::string_view after(right, static_cast<std::size_t>(end - right));
  return !before.ends_with(TIMES) && !after.starts_with(TIMES);
}

}  // namespace

// The views point into `text` and must not outlive its characters. Empty text gives one empty
// line, and a newline at the end gives an empty last line.
std::vector<std::string_view> wrap_lines(std::string_view text, ImFont* font, float width) {
  std::vector<std::string_view> lines;
  const char* begin = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    const char* paragraph_end = std::find(begin, end, '\n');
    if (begin == paragraph_end) lines.emplace_back(begin, 0);  // an empty line stays one
    while (begin < paragraph_end) {
      // The font's own breaking also breaks after punctuation and quotes; only a blank may end a line here.
      const char* stop = font->CalcWordWrapPositionA(1.0f, begin, paragraph_end, width);
      // In a width too narrow for one character `stop` would stay at `begin` and the loop would
      // never end, so one whole UTF-8 character is taken.
      if (stop == begin) stop = begin + std::max(1, ImTextCountUtf8BytesFromChar(begin, paragraph_end));
      if (!may_end_line(begin, stop, paragraph_end)) {
        // Goes back to the nearest blank where a line may end. If "size 10 × 15" has room only up
        // to the "×", the blank after "10" is refused and the one after "size" taken, giving
        // "size" and "10 × 15". With no such blank the font's own break stands, so an overlong
        // word is cut.
        for (const char* blank = stop - 1; blank > begin; --blank) {
          if (is_blank(*blank) && may_end_line(begin, blank, paragraph_end)) {
            stop = blank;
            break;
          }
        }
      }
      const char* line_end = stop;
      while (line_end > begin && is_blank(line_end[-1])) --line_end;
      lines.emplace_back(begin, static_cast<std::size_t>(line_end - begin));
      begin = stop;
      while (begin < paragraph_end && is_blank(*begin)) ++begin;
    }
    if (paragraph_end == end) return lines;
    begin = paragraph_end + 1;
  }
}

void wrapped_text_in(std::string_view text, ImFont* font, Colour colour) {
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  // A negative position means no wrapping to ImGui; raised to 0 it means the window's right
  // content edge, so this text wraps even outside a card.
  const float wrap_pos = std::max(ImGui::GetCurrentWindow()->DC.TextWrapPos, 0.0f);
  const float width = ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), wrap_pos);
  // One item of explicit lines keeps the line spacing of wrapped text.
  std::string broken;
  const std::vector<std::string_view> lines = wrap_lines(text, font, width);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) broken.push_back('\n');
    broken.append(lines[i]);
  }
  ImGui::TextUnformatted(broken.data(), broken.data() + broken.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void centred_text(std::string_view text, ImFont* font, Colour colour, float width) {
  ImGui::PushFont(font);
  const float text_width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  ImGui::PopFont();
  const float x = ImGui::GetCursorPosX();
  // Text wider than `width` starts at the cursor instead of moving left of it.
  ImGui::SetCursorPosX(x + std::max(0.0f, (width - text_width) / 2));
  text_in(text, font, colour);
}

void centred_wrapped_text(std::string_view text, ImFont* font, Colour colour, float width) {
  // Each line is an item of its own, centred from wherever the layout puts the cursor after the
  // previous one, with the item spacing in between.
  for (const std::string_view line : wrap_lines(text, font, width)) centred_text(line, font, colour, width);
}

// As an item, the gap also gets the layout's item spacing on top of `pixels`.
void gap(float pixels) { ImGui::Dummy(ImVec2(0, pixels)); }

}  // namespace tavimoro
