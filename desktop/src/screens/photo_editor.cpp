#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "i18n/translations.h"
#include "screens/editor.h"
#include "screens/screens.h"
#include "screens/widgets.h"
#include "tavimoro/geom.h"

namespace tavimoro {

float right_column_width(float available_width) { return std::min(std::max(0.42f * available_width, 360.0f), 520.0f); }

float photo_magnification(float tw, float th, float aw, float ah) {
  float o = aw / tw;
  if (th > 0) o = std::min(o, std::max(ah - PHOTO_BOTTOM_ALLOWANCE, PHOTO_MIN_HEIGHT) / th);
  return std::min(o, PHOTO_MAX_MAGNIFICATION);
}

DragTarget pick_handle(ImVec2 pointer, ImVec2 top_dot, ImVec2 chin_dot) {
  const float to_top = std::hypot(pointer.x - top_dot.x, pointer.y - top_dot.y);
  const float to_chin = std::hypot(pointer.x - chin_dot.x, pointer.y - chin_dot.y);
  if (std::min(to_top, to_chin) >= GRAB_RADIUS) return DragTarget::None;
  return to_chin < to_top ? DragTarget::Chin : DragTarget::Top;
}

ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return IM_COL32(0, 0, 0, 0);
  const auto straight = [a](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::min(255L, std::lround(c * 255.0 / a)));
  };
  return IM_COL32(straight(r), straight(g), straight(b), a);
}

namespace {

constexpr float DOT_RADIUS = 9;
constexpr float DOT_OUTLINE = 2.5f;
constexpr float CROSS_SHARE = 0.42f;
constexpr float CROSS_MIN_HALF = 30;
constexpr float LABEL_GAP = 6;
constexpr float LABEL_PAD_X = 6;
constexpr float LABEL_PAD_Y = 3;
constexpr float LABEL_ROUNDING = 8;
constexpr float HEADING_GAP = 16;  // least room between a heading and the buttons beside it
constexpr float INSTRUCTION_GAP = 4;

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
ImVec2 times(ImVec2 a, float k) { return ImVec2(a.x * k, a.y * k); }

// Where the photo is on screen: a source point p is drawn at min + k * p.
struct PhotoArea {
  ImVec2 min;
  ImVec2 max;
  float k = 1;  // screen px per source px

  ImVec2 on_screen(Point p) const { return ImVec2(min.x + k * p.x, min.y + k * p.y); }
  Point in_source(ImVec2 screen) const {
    const float x = std::clamp(screen.x, min.x, max.x);
    const float y = std::clamp(screen.y, min.y, max.y);
    return Point{(x - min.x) / k, (y - min.y) / k};
  }
  bool contains(ImVec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
};

float button_width(const char* label) {
  return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// "Your photo" on the left; the two buttons from the right edge leftwards, on the next row when the
// column is too narrow for both, one under the other when it is too narrow for them side by side.
void draw_heading_row(const AppState& state, Ui& ui, float inner_width) {
  const std::string title(tr(state.lang, TextKey::YourPhoto));
  const std::string different(tr(state.lang, TextKey::UseDifferentPhoto));
  const std::string again(tr(state.lang, TextKey::FindFaceAgain));
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::PushFont(ui.fonts.brand_19);
  const ImVec2 title_size = ImGui::CalcTextSize(title.c_str());
  ImGui::PopFont();
  const float frame = ImGui::GetFrameHeight();
  const float again_width = button_width(again.c_str());
  const float different_width = button_width(different.c_str());
  const float buttons = again_width + style.ItemSpacing.x + different_width;
  const bool one_row = title_size.x + HEADING_GAP + buttons <= inner_width;
  const bool side_by_side = buttons <= inner_width;
  const float row = std::max(frame, title_size.y);
  const auto right_aligned = [&](float width) { return start.x + std::max(0.0f, inner_width - width); };

  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (row - title_size.y) / 2));
  text_in(title, ui.fonts.brand_19, ui.look.brand_blue);
  const float buttons_top = one_row ? start.y + (row - frame) / 2 : start.y + row + style.ItemSpacing.y;
  float bottom = buttons_top + frame;
  if (side_by_side) {
    ImGui::SetCursorScreenPos(ImVec2(right_aligned(buttons), buttons_top));
    if (ImGui::Button(again.c_str())) ui.ask(intent::FindFaceAgain{});
    ImGui::SameLine();
    if (ImGui::Button(different.c_str())) ui.ask(intent::UseDifferentPhoto{});
  } else {
    ImGui::SetCursorScreenPos(ImVec2(right_aligned(again_width), buttons_top));
    if (ImGui::Button(again.c_str())) ui.ask(intent::FindFaceAgain{});
    const float second_top = buttons_top + frame + style.ItemSpacing.y;
    ImGui::SetCursorScreenPos(ImVec2(right_aligned(different_width), second_top));
    if (ImGui::Button(different.c_str())) ui.ask(intent::UseDifferentPhoto{});
    bottom = second_top + frame;
  }
  if (one_row) bottom = start.y + row;
  ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
  ImGui::Dummy(ImVec2(0, 0));
}

// The finished photo's edges in the source, from the transform the 300 dpi render uses.
void draw_crop_outline(ImDrawList* draw, const PhotoArea& area, const PhotoSpec& spec, const HeadMarks& marks) {
  const CropFrame frame = crop_frame(spec, marks, CHECK_DPI);
  const float across = frame.scale * static_cast<float>(frame.out_width);
  const float down = frame.scale * static_cast<float>(frame.out_height);
  const Point o = frame.origin;
  const Point right{o.x + across * frame.right.x, o.y + across * frame.right.y};
  const std::array<Point, 4> corners{
      o, right, Point{right.x + down * frame.down.x, right.y + down * frame.down.y},
      Point{o.x + down * frame.down.x, o.y + down * frame.down.y}};
  std::array<ImVec2, 4> screen;
  for (std::size_t i = 0; i < 4; ++i) screen[i] = area.on_screen(corners[i]);
  draw->PushClipRect(area.min, area.max, true);
  draw->AddPolyline(screen.data(), 4, premultiplied(220, 220, 220, 220), ImDrawFlags_Closed, 2.0f);
  draw->AddPolyline(screen.data(), 4, premultiplied(16, 24, 47, 200), ImDrawFlags_Closed, 1.0f);
  draw->PopClipRect();
}

// A handle as drawn: its dot, the ends of its cross line (at right angles to the line between the dots)
// and its label.
struct Handle {
  ImVec2 dot;
  ImVec2 right_end;  // the end with the larger x (on equal x, the end reached by adding the offset)
  ImVec2 left_end;
  Colour colour;
  std::string_view label;
  ImVec2 text;  // the label's text size

  float box_width() const { return text.x + 2 * LABEL_PAD_X; }
};

Handle make_handle(const Ui& ui, ImVec2 dot, ImVec2 top_dot, ImVec2 chin_dot, Colour colour, std::string_view label) {
  const ImVec2 between = sub(chin_dot, top_dot);
  const float distance = std::hypot(between.x, between.y);
  const ImVec2 along = distance > 0 ? times(between, 1 / distance) : ImVec2(0, 1);
  const ImVec2 across(along.y, -along.x);
  const ImVec2 offset = times(across, std::max(CROSS_SHARE * distance, CROSS_MIN_HALF));
  const ImVec2 plus = add(dot, offset);
  const ImVec2 minus = sub(dot, offset);
  const bool minus_right = minus.x > plus.x;
  ImFont* font = ui.fonts.text_13_5;
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, label.data(), label.data() + label.size());
  return Handle{dot, minus_right ? minus : plus, minus_right ? plus : minus, colour, label, text};
}

// The cross line, the dot, and the label 6 px after the line's right-hand end, or with `before` 6 px
// before its left-hand end.
void draw_handle(ImDrawList* draw, const Ui& ui, const Handle& handle, bool before) {
  const ImU32 white = IM_COL32_WHITE;
  const ImU32 colour = handle.colour.u32();
  draw->AddLine(handle.left_end, handle.right_end, white, 3.0f);
  draw->AddLine(handle.left_end, handle.right_end, colour, 1.8f);
  draw->AddCircleFilled(handle.dot, DOT_RADIUS, colour, 32);
  draw->AddCircle(handle.dot, DOT_RADIUS, white, 32, DOT_OUTLINE);

  const ImVec2 end = before ? handle.left_end : handle.right_end;
  const float left = before ? end.x - LABEL_GAP - handle.box_width() : end.x + LABEL_GAP;
  const ImVec2 box_min(left, end.y - handle.text.y / 2 - LABEL_PAD_Y);
  const ImVec2 box_max(box_min.x + handle.box_width(), box_min.y + handle.text.y + 2 * LABEL_PAD_Y);
  draw->AddRectFilled(box_min, box_max, premultiplied(235, 235, 235, 235), LABEL_ROUNDING);
  ImFont* font = ui.fonts.text_13_5;
  draw->AddText(font, font->FontSize, ImVec2(box_min.x + LABEL_PAD_X, box_min.y + LABEL_PAD_Y), colour,
                handle.label.data(), handle.label.data() + handle.label.size());
}

// Both labels go before their lines' left-hand ends when one of them would run out of the card at the
// right and both fit on the left; together, so they stay on one side.
bool labels_before(const Handle& top, const Handle& chin, float card_left, float card_right) {
  const auto leaves = [&](const Handle& h) { return h.right_end.x + LABEL_GAP + h.box_width() > card_right; };
  const auto fits_before = [&](const Handle& h) { return h.left_end.x - LABEL_GAP - h.box_width() >= card_left; };
  return (leaves(top) || leaves(chin)) && fits_before(top) && fits_before(chin);
}

// Presses, drags and releases on the photo area, the item just submitted. Changes show from the next
// frame on, through the intents.
void handle_pointer(const AppState& state, Ui& ui, const PhotoArea& area, ImVec2 top_dot, ImVec2 chin_dot) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 pointer = io.MousePos;
  const bool holding = ImGui::IsItemActive();
  if (ImGui::IsItemActivated()) {
    const DragTarget target = pick_handle(pointer, top_dot, chin_dot);
    if (target != DragTarget::None) ui.ask(intent::SetDrag{target});
  } else if (holding && state.drag != DragTarget::None && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
    ui.ask(intent::MoveHandle{state.drag, area.in_source(pointer)});
  }
  // Any release on the photo ends a drag, also one left over from a frame in which the photo was not drawn.
  if (ImGui::IsItemDeactivated() && state.drag != DragTarget::None) ui.ask(intent::SetDrag{DragTarget::None});

  const bool over = area.contains(pointer) && (holding || ImGui::IsItemHovered());
  const bool near = pick_handle(pointer, top_dot, chin_dot) != DragTarget::None;
  if (over && (near || (holding && state.drag != DragTarget::None))) ui.grab_cursor = true;
}

void draw_left_card(const AppState& state, Ui& ui, float column_bottom) {
  const OpenPhoto& photo = *state.photo;
  Card card;
  begin_card(card);
  const float inner = card.inner_width;
  const float left = ImGui::GetCursorScreenPos().x;
  draw_heading_row(state, ui, inner);
  wrapped_text_in(tr(state.lang, TextKey::DragInstruction), ui.fonts.text, ui.look.secondary_text);
  const float area_top = ImGui::GetItemRectMax().y + INSTRUCTION_GAP;

  const float tw = static_cast<float>(photo.texture.width());
  const float th = static_cast<float>(photo.texture.height());
  const float available_height = column_bottom - CARD_PADDING - area_top;
  const float o = tw > 0 ? photo_magnification(tw, th, inner, available_height) : 0;
  const ImVec2 size(std::max(tw * o, 1.0f), std::max(th * o, 1.0f));
  PhotoArea area;
  // A photo narrower or lower than the room left sits in its middle.
  const float spare_height = available_height - PHOTO_BOTTOM_ALLOWANCE - size.y;
  area.min = ImVec2(std::floor(left + std::max(0.0f, (inner - size.x) / 2)),
                    std::floor(area_top + std::max(0.0f, spare_height / 2)));
  area.max = add(area.min, size);
  area.k = o * photo.display_scale;

  ImGui::SetCursorScreenPos(area.min);
  ImGui::InvisibleButton("##photo", size);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddImage(reinterpret_cast<ImTextureID>(photo.texture.id()), area.min, area.max);
  draw_crop_outline(draw, area, *state.spec, photo.marks);
  const ImVec2 top_dot = area.on_screen(photo.marks.top);
  const ImVec2 chin_dot = area.on_screen(photo.marks.chin);
  const Handle top = make_handle(ui, top_dot, top_dot, chin_dot, ui.look.brand_blue, tr(state.lang, TextKey::TopOfHead));
  const Handle chin = make_handle(ui, chin_dot, top_dot, chin_dot, ui.look.handle_green, tr(state.lang, TextKey::ChinLabel));
  const bool before = labels_before(top, chin, left - CARD_PADDING, left + inner + CARD_PADDING);
  draw_handle(draw, ui, top, before);
  draw_handle(draw, ui, chin, before);
  handle_pointer(state, ui, area, top_dot, chin_dot);

  // The card reaches down the whole column whatever the photo's shape, level with the cards beside it.
  ImGui::SetCursorScreenPos(ImVec2(left, area.max.y));
  ImGui::Dummy(ImVec2(inner, std::max(0.0f, column_bottom - CARD_PADDING - area.max.y)));
  end_card(card, ui.look);
}

// Draws one card of the right column and leaves the gap below it; a card that draws nothing leaves none.
void stack_card(void (*draw_card)(const AppState&, Ui&), const AppState& state, Ui& ui) {
  const ImVec2 before = ImGui::GetCursorScreenPos();
  draw_card(state, ui);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  if (after.x == before.x && after.y == before.y) return;
  ImGui::SetCursorScreenPos(ImVec2(before.x, ImGui::GetItemRectMax().y + CARD_GAP));
}

constexpr ImGuiWindowFlags COLUMN_FLAGS = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground;

}  // namespace

void draw_photo_editor(const AppState& state, Ui& ui) {
  if (!state.photo) return;
  const ImVec2 available = ImGui::GetContentRegionAvail();
  const float right = right_column_width(available.x);
  const float left = std::max(available.x - right - 16, 1.0f);
  const float height = std::max(available.y, 1.0f);

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild("##photo_column", ImVec2(left, height), false,
                        COLUMN_FLAGS | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    draw_left_card(state, ui, ImGui::GetCursorScreenPos().y + height);
  }
  ImGui::EndChild();
  ImGui::SameLine(0, COLUMN_GAP);
  if (ImGui::BeginChild("##cards", ImVec2(right, height), false, COLUMN_FLAGS)) {
    stack_card(draw_finished_card, state, ui);
    stack_card(draw_check_panel, state, ui);
    stack_card(draw_output_panel, state, ui);
    stack_card(draw_notes_card, state, ui);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace tavimoro
