#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "i18n/translations.h"
#include "screens/check_panel.h"
#include "screens/editor.h"
#include "screens/screens.h"
#include "screens/widgets.h"
#include "tavimoro/geom.h"

namespace tavimoro {

float right_column_width(float available_width, float scale) {
  return std::min(std::max(0.42f * available_width, RIGHT_COLUMN_MIN * scale), RIGHT_COLUMN_MAX * scale);
}

ImVec2 finished_photo_room(float scale) {
  return ImVec2((RIGHT_COLUMN_MAX - 2 * CARD_PADDING) * scale, FINISHED_MAX_HEIGHT * scale);
}

float photo_magnification(float tw, float th, float aw, float ah, float scale) {
  float o = aw / tw;
  if (th > 0) o = std::min(o, std::max(ah - PHOTO_BOTTOM_ALLOWANCE * scale, PHOTO_MIN_HEIGHT * scale) / th);
  return std::min(o, PHOTO_MAX_MAGNIFICATION * scale);
}

DragTarget pick_handle(ImVec2 pointer, ImVec2 top_dot, ImVec2 chin_dot, float scale) {
  const float to_top = std::hypot(pointer.x - top_dot.x, pointer.y - top_dot.y);
  const float to_chin = std::hypot(pointer.x - chin_dot.x, pointer.y - chin_dot.y);
  if (std::min(to_top, to_chin) >= GRAB_RADIUS * scale) return DragTarget::None;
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

// Points, like every size here.
constexpr float DOT_RADIUS = 9;
constexpr float DOT_OUTLINE = 2.5f;
constexpr float CROSS_SHARE = 0.42f;
constexpr float CROSS_MIN_HALF = 30;
constexpr float LABEL_GAP = 6;
constexpr float LABEL_PAD_X = 6;
constexpr float LABEL_PAD_Y = 3;
constexpr float LABEL_ROUNDING = 8;
constexpr std::uint8_t LABEL_RIM_ALPHA = 150;
constexpr float LABEL_MARGIN = 4;     // least room between a label and the card's edge
constexpr float LOUPE_DISTANCE = 28;  // from the dot to the loupe's rim, each way
constexpr float LOUPE_MARGIN = 4;
constexpr float LOUPE_CROSS_GAP = 5;  // the pixels at the dot stay in sight
constexpr float HEADING_GAP = 16;     // least room between a heading and the buttons beside it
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

float button_width(const char* label) { return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x; }

// "Your photo" on the left; the two buttons from the right edge leftwards, on the next row when the
// column is too narrow for both, one under the other when it is too narrow for them side by side.
void draw_heading_row(const AppState& state, Ui& ui, float inner_width) {
  const std::string title(tr(state.lang, TextKey::YourPhoto));
  const std::string different(tr(state.lang, TextKey::UseDifferentPhoto));
  const std::string again(tr(state.lang, TextKey::FindFaceAgain));
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::PushFont(ui.fonts.heading);
  const ImVec2 title_size = ImGui::CalcTextSize(title.c_str());
  ImGui::PopFont();
  const float frame = ImGui::GetFrameHeight();
  const float again_width = button_width(again.c_str());
  const float different_width = button_width(different.c_str());
  const float buttons = again_width + style.ItemSpacing.x + different_width;
  const bool one_row = title_size.x + ui.px(HEADING_GAP) + buttons <= inner_width;
  const bool side_by_side = buttons <= inner_width;
  const float row = std::max(frame, title_size.y);
  const auto right_aligned = [&](float width) { return start.x + std::max(0.0f, inner_width - width); };

  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (row - title_size.y) / 2));
  text_in(title, ui.fonts.heading, ui.look.brand_blue);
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

// The part of the segment a-b inside the rectangle, as the parameters t0 <= t1 of a + t (b - a);
// none when it misses the rectangle.
std::optional<std::pair<float, float>> inside_part(ImVec2 a, ImVec2 b, ImVec2 min, ImVec2 max) {
  float t0 = 0;
  float t1 = 1;
  const ImVec2 d = sub(b, a);
  const std::array<std::pair<float, float>, 4> sides{
      {{-d.x, a.x - min.x}, {d.x, max.x - a.x}, {-d.y, a.y - min.y}, {d.y, max.y - a.y}}};
  for (const auto& [p, q] : sides) {
    if (p == 0) {
      if (q < 0) return std::nullopt;
      continue;
    }
    const float t = q / p;
    if (p < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return std::nullopt;
  }
  return std::make_pair(t0, t1);
}

ImVec2 lerp(ImVec2 a, ImVec2 b, float t) { return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }

// An outline edge: the light line under the dark one.
void outline_segment(ImDrawList* draw, const Ui& ui, ImVec2 a, ImVec2 b) {
  draw->AddLine(a, b, premultiplied(220, 220, 220, 220), ui.px(2));
  draw->AddLine(a, b, premultiplied(16, 24, 47, 200), ui.px(1));
}

constexpr float DASH = 6;
constexpr float DASH_GAP = 4;

// Dashes from a towards b, counted from `start` (the edge's corner), only where they can be seen.
void dashed_segment(ImDrawList* draw, const Ui& ui, ImVec2 start, ImVec2 a, ImVec2 b, ImVec2 clip_min,
                    ImVec2 clip_max) {
  const auto seen = inside_part(a, b, clip_min, clip_max);
  if (!seen) return;
  const ImVec2 from = lerp(a, b, seen->first);
  const ImVec2 to = lerp(a, b, seen->second);
  const ImVec2 d = sub(to, from);
  const float length = std::hypot(d.x, d.y);
  if (length <= 0) return;
  const ImVec2 unit = times(d, 1 / length);
  // The dashes keep their places along the edge whatever part of it is seen.
  const float offset = std::hypot(from.x - start.x, from.y - start.y);
  const float dash = ui.px(DASH);
  const float period = dash + ui.px(DASH_GAP);
  for (float s = -std::fmod(offset, period); s < length; s += period) {
    const float s0 = std::max(s, 0.0f);
    const float s1 = std::min(s + dash, length);
    if (s1 > s0) outline_segment(draw, ui, add(from, times(unit, s0)), add(from, times(unit, s1)));
  }
}

// The finished photo's four edges in the source, from the transform the 300 dpi render uses: solid on
// the photo, dashed where the crop runs past it, so the user sees how far.
void draw_crop_outline(ImDrawList* draw, const Ui& ui, const PhotoArea& area, const PhotoSpec& spec,
                       const HeadMarks& marks, ImVec2 clip_min, ImVec2 clip_max) {
  const CropFrame frame = crop_frame(spec, marks, CHECK_DPI);
  const float across = frame.scale * static_cast<float>(frame.out_width);
  const float down = frame.scale * static_cast<float>(frame.out_height);
  const Point o = frame.origin;
  const Point right{o.x + across * frame.right.x, o.y + across * frame.right.y};
  const std::array<Point, 4> corners{o, right, Point{right.x + down * frame.down.x, right.y + down * frame.down.y},
                                     Point{o.x + down * frame.down.x, o.y + down * frame.down.y}};
  std::array<ImVec2, 4> screen;
  for (std::size_t i = 0; i < 4; ++i) screen[i] = area.on_screen(corners[i]);
  draw->PushClipRect(clip_min, clip_max, true);
  for (std::size_t i = 0; i < 4; ++i) {
    const ImVec2 a = screen[i];
    const ImVec2 b = screen[(i + 1) % 4];
    const auto on_photo = inside_part(a, b, area.min, area.max);
    if (!on_photo) {
      dashed_segment(draw, ui, a, a, b, clip_min, clip_max);
      continue;
    }
    const ImVec2 enter = lerp(a, b, on_photo->first);
    const ImVec2 leave = lerp(a, b, on_photo->second);
    outline_segment(draw, ui, enter, leave);
    if (on_photo->first > 0) dashed_segment(draw, ui, a, a, enter, clip_min, clip_max);
    if (on_photo->second < 1) dashed_segment(draw, ui, a, leave, b, clip_min, clip_max);
  }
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
  ImVec2 pad;   // around the text in its box

  float box_width() const { return text.x + 2 * pad.x; }
};

Handle make_handle(const Ui& ui, ImVec2 dot, ImVec2 top_dot, ImVec2 chin_dot, Colour colour, std::string_view label) {
  const ImVec2 between = sub(chin_dot, top_dot);
  const float distance = std::hypot(between.x, between.y);
  const ImVec2 along = distance > 0 ? times(between, 1 / distance) : ImVec2(0, 1);
  const ImVec2 across(along.y, -along.x);
  const ImVec2 offset = times(across, std::max(CROSS_SHARE * distance, ui.px(CROSS_MIN_HALF)));
  const ImVec2 plus = add(dot, offset);
  const ImVec2 minus = sub(dot, offset);
  const bool minus_right = minus.x > plus.x;
  ImFont* font = ui.fonts.label;
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, label.data(), label.data() + label.size());
  return Handle{dot,  minus_right ? minus : plus,     minus_right ? plus : minus, colour, label,
                text, ui.px(LABEL_PAD_X, LABEL_PAD_Y)};
}

// Where a handle's drawing may go: inside the card, below the instruction.
struct HandleRoom {
  ImVec2 min;
  ImVec2 max;
};

// The cross line, the dot, and the label 6 px after the line's right-hand end, or with `before` 6 px
// before its left-hand end; a label that would still leave the room is pushed back into it.
void draw_handle(ImDrawList* draw, const Ui& ui, const Handle& handle, bool before, const HandleRoom& room) {
  const ImU32 white = IM_COL32_WHITE;
  const ImU32 colour = handle.colour.u32();
  draw->AddLine(handle.left_end, handle.right_end, white, ui.px(3));
  draw->AddLine(handle.left_end, handle.right_end, colour, ui.px(1.8f));
  draw->AddCircleFilled(handle.dot, ui.px(DOT_RADIUS), colour, 32);
  draw->AddCircle(handle.dot, ui.px(DOT_RADIUS), white, 32, ui.px(DOT_OUTLINE));

  const ImVec2 end = before ? handle.left_end : handle.right_end;
  const ImVec2 box(handle.box_width(), handle.text.y + 2 * handle.pad.y);
  const float label_gap = ui.px(LABEL_GAP);
  const float left = before ? end.x - label_gap - box.x : end.x + label_gap;
  const auto inside = [](float at, float size, float low, float high) {
    return std::max(low, std::min(at, high - size));
  };
  const ImVec2 box_min(inside(left, box.x, room.min.x, room.max.x),
                       inside(end.y - box.y / 2, box.y, room.min.y, room.max.y));
  const ImVec2 box_max = add(box_min, box);
  draw->AddRectFilled(box_min, box_max, premultiplied(235, 235, 235, 235), ui.px(LABEL_ROUNDING));
  // A rim in the handle's colour: the light box alone would vanish on the white card.
  draw->AddRect(box_min, box_max, Colour{handle.colour.r, handle.colour.g, handle.colour.b, LABEL_RIM_ALPHA}.u32(),
                ui.px(LABEL_ROUNDING), 0, 1.0f);
  ImFont* font = ui.fonts.label;
  draw->AddText(font, font->FontSize, ImVec2(box_min.x + handle.pad.x, box_min.y + handle.pad.y), colour,
                handle.label.data(), handle.label.data() + handle.label.size());
}

// Both labels go before their lines' left-hand ends when one of them would run out of the card at the
// right and both fit on the left; together, so they stay on one side.
bool labels_before(const Ui& ui, const Handle& top, const Handle& chin, float card_left, float card_right) {
  const float gap = ui.px(LABEL_GAP);
  const auto leaves = [&](const Handle& h) { return h.right_end.x + gap + h.box_width() > card_right; };
  const auto fits_before = [&](const Handle& h) { return h.left_end.x - gap - h.box_width() >= card_left; };
  return (leaves(top) || leaves(chin)) && fits_before(top) && fits_before(chin);
}

// What the pointer needs of the photo card, kept from its drawing to the end of the editor, when every
// widget that could lie under a dot's pick circle has been submitted.
struct PhotoPointer {
  PhotoArea area;
  ImVec2 top_dot;
  ImVec2 chin_dot;
  ImGuiID id = 0;  // the photo area's
  ImGuiWindow* window = nullptr;
};

// Presses, drags and releases. A dot's whole pick circle takes a press, also the part beyond the photo
// area (a dot on the photo's edge), unless another widget is under the pointer or another window is in
// front. Changes show from the next frame on, through the intents.
void handle_pointer(const AppState& state, Ui& ui, const PhotoPointer& photo) {
  ImGuiContext& g = *GImGui;
  const ImVec2 pointer = g.IO.MousePos;
  const DragTarget near = pick_handle(pointer, photo.top_dot, photo.chin_dot, ui.fonts.scale);
  const bool free = g.HoveredWindow != nullptr && g.HoveredWindow->RootWindow == photo.window->RootWindow &&
                    (g.HoveredId == 0 || g.HoveredId == photo.id) && (g.ActiveId == 0 || g.ActiveId == photo.id);
  bool holding = g.ActiveId == photo.id;
  bool pressed = holding && g.ActiveIdPreviousFrame != photo.id;
  if (!holding && free && near != DragTarget::None && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // Beyond the photo area: the area takes the press as its own, and holds it until the release.
    ImGui::SetActiveID(photo.id, photo.window);
    g.ActiveIdMouseButton = ImGuiMouseButton_Left;
    ImGui::FocusWindow(photo.window);
    holding = true;
    pressed = true;
  }
  if (pressed) {
    if (near != DragTarget::None) ui.ask(intent::SetDrag{near});
  } else if (holding && state.drag != DragTarget::None && (g.IO.MouseDelta.x != 0 || g.IO.MouseDelta.y != 0)) {
    ui.ask(intent::MoveHandle{state.drag, photo.area.in_source(pointer)});
  }
  // The release of the photo area ends the drag, wherever the pointer is.
  const bool released = !holding && g.ActiveIdPreviousFrame == photo.id;
  if (released && state.drag != DragTarget::None) ui.ask(intent::SetDrag{DragTarget::None});

  const bool dragging = holding && state.drag != DragTarget::None;
  if ((near != DragTarget::None && (free || holding)) || (dragging && photo.area.contains(pointer))) {
    ui.grab_cursor = true;
  }
}

// Where the loupe's centre goes for a dot at `dot`: `away` from it along both axes, the first of above
// and to the right, above and to the left, below and to the right, below and to the left that lies
// inside the photo. Where none does (a dot near the edge of a photo little larger than the loupe), it
// keeps that distance along one axis and slides into the photo along the other, whichever leaves the
// least of it outside. Either way it is clear of the dot, never above the photo, where the instruction
// and the buttons are, and inside the window; it leaves the other handle's dot in sight where it can.
ImVec2 loupe_centre(ImVec2 dot, ImVec2 other_dot, float dot_reach, const PhotoArea& area, ImVec2 window, float radius,
                    float away, float margin) {
  // The low end wins in a photo narrower than the loupe: its top edge above all.
  const auto into = [radius](float at, float low, float high) {
    return std::max(low + radius, std::min(at, high - radius));
  };
  const std::array<ImVec2, 8> candidates{
      ImVec2(dot.x + away, dot.y - away),
      ImVec2(dot.x - away, dot.y - away),
      ImVec2(dot.x + away, dot.y + away),
      ImVec2(dot.x - away, dot.y + away),
      ImVec2(dot.x + away, into(dot.y - away, area.min.y, area.max.y)),
      ImVec2(dot.x - away, into(dot.y - away, area.min.y, area.max.y)),
      ImVec2(into(dot.x + away, area.min.x, area.max.x), dot.y + away),
      ImVec2(into(dot.x + away, area.min.x, area.max.x), dot.y - away),
  };
  const auto outside = [radius](ImVec2 centre, ImVec2 min, ImVec2 max) {
    return std::max(0.0f, min.x - (centre.x - radius)) + std::max(0.0f, centre.x + radius - max.x) +
           std::max(0.0f, min.y - (centre.y - radius)) + std::max(0.0f, centre.y + radius - max.y);
  };
  const ImVec2 room_min(margin, area.min.y);
  const ImVec2 room_max(window.x - margin, window.y - margin);
  // What a place costs, against 1 for each pixel of the loupe beyond the photo.
  constexpr float LEAVING_ROOM = 1000;  // for each pixel beyond the room
  constexpr float HIDING_OTHER_DOT = 200;
  ImVec2 best = candidates[0];
  float best_cost = FLT_MAX;
  for (const ImVec2 centre : candidates) {
    float cost = outside(centre, area.min, area.max) + LEAVING_ROOM * outside(centre, room_min, room_max);
    if (std::hypot(centre.x - other_dot.x, centre.y - other_dot.y) < radius + dot_reach) cost += HIDING_OTHER_DOT;
    if (cost < best_cost) {
      best = centre;
      best_cost = cost;
    }
  }
  return best;
}

// While a handle is held: a round loupe beside the dot with the full photo around it, at LOUPE_ZOOM
// screen pixels per photo pixel, and the handle's cross line with a gap at the dot.
void draw_loupe(const AppState& state, const Ui& ui, const PhotoPointer& photo) {
  const Loupe& loupe = state.loupe;
  if (!loupe.shown || !loupe.texture || state.drag == DragTarget::None) return;
  const bool top = state.drag == DragTarget::Top;
  const Point held = top ? state.photo->marks.top : state.photo->marks.chin;
  const ImVec2 dot = top ? photo.top_dot : photo.chin_dot;
  const ImVec2 window = ImGui::GetIO().DisplaySize;
  const float R = ui.px(LOUPE_RADIUS);
  const float away = R + ui.px(LOUPE_DISTANCE);
  const ImVec2 other_dot = top ? photo.chin_dot : photo.top_dot;
  const ImVec2 centre =
      loupe_centre(dot, other_dot, ui.px(DOT_RADIUS + DOT_OUTLINE), photo.area, window, R, away, ui.px(LOUPE_MARGIN));

  const float side = static_cast<float>(LOUPE_SIDE);
  // The same photo pixels at every scale, drawn larger: the square holds them at full resolution.
  const float reach = LOUPE_RADIUS / LOUPE_ZOOM;  // photo pixels from the centre to the rim
  const ImVec2 uv_min((held.x - reach - static_cast<float>(loupe.left)) / side,
                      (held.y - reach - static_cast<float>(loupe.top)) / side);
  const ImVec2 uv_max((held.x + reach - static_cast<float>(loupe.left)) / side,
                      (held.y + reach - static_cast<float>(loupe.top)) / side);
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  draw->AddCircleFilled(centre, R + ui.px(3), IM_COL32(0, 0, 0, 60), 64);
  draw->AddImageRounded(reinterpret_cast<ImTextureID>(loupe.texture.id()), ImVec2(centre.x - R, centre.y - R),
                        ImVec2(centre.x + R, centre.y + R), uv_min, uv_max, IM_COL32_WHITE, R);
  draw->AddCircle(centre, R, IM_COL32_WHITE, 64, ui.px(3));
  draw->AddCircle(centre, R + ui.px(1.5f), premultiplied(16, 24, 47, 200), 64, ui.px(1));

  const ImVec2 between = sub(photo.chin_dot, photo.top_dot);
  const float distance = std::hypot(between.x, between.y);
  const ImVec2 along = distance > 0 ? times(between, 1 / distance) : ImVec2(0, 1);
  const ImVec2 across(along.y, -along.x);
  const Colour colour = top ? ui.look.brand_blue : ui.look.handle_green;
  for (const float sign : {-1.0f, 1.0f}) {
    const ImVec2 from = add(centre, times(across, sign * ui.px(LOUPE_CROSS_GAP)));
    const ImVec2 to = add(centre, times(across, sign * (R - ui.px(6))));
    draw->AddLine(from, to, IM_COL32_WHITE, ui.px(3));
    draw->AddLine(from, to, colour.u32(), ui.px(1.5f));
  }
}

// Room above the photo for the top handle at its very top: its dot and its label stay below the
// instruction.
float room_above_photo(const Ui& ui) {
  ImFont* font = ui.fonts.label;
  const float label_half = font->FontSize / 2 + ui.px(LABEL_PAD_Y);
  return std::ceil(std::max(ui.px(DOT_RADIUS + DOT_OUTLINE / 2), label_half)) + ui.px(2);
}

PhotoPointer draw_left_card(const AppState& state, Ui& ui, float column_bottom) {
  const OpenPhoto& photo = *state.photo;
  Card card;
  begin_card(card, ui);
  const float inner = card.inner_width;
  const float left = ImGui::GetCursorScreenPos().x;
  draw_heading_row(state, ui, inner);
  wrapped_text_in(tr(state.lang, TextKey::DragInstruction), ui.fonts.body, ui.look.secondary_text);
  const float instruction_bottom = ImGui::GetItemRectMax().y;
  const float area_top = instruction_bottom + std::max(ui.px(INSTRUCTION_GAP), room_above_photo(ui));

  const float tw = static_cast<float>(photo.texture.width());
  const float th = static_cast<float>(photo.texture.height());
  const float available_height = column_bottom - card.padding - area_top;
  const float o = tw > 0 ? photo_magnification(tw, th, inner, available_height, ui.fonts.scale) : 0;
  const ImVec2 size(std::max(tw * o, 1.0f), std::max(th * o, 1.0f));
  PhotoArea area;
  // A photo narrower or lower than the room left sits in its middle.
  const float spare_height = available_height - ui.px(PHOTO_BOTTOM_ALLOWANCE) - size.y;
  area.min = ImVec2(std::floor(left + std::max(0.0f, (inner - size.x) / 2)),
                    std::floor(area_top + std::max(0.0f, spare_height / 2)));
  area.max = add(area.min, size);
  area.k = o * photo.display_scale;

  ImGui::SetCursorScreenPos(area.min);
  ImGui::InvisibleButton("##photo", size);
  const ImGuiID id = ImGui::GetItemID();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddImage(reinterpret_cast<ImTextureID>(photo.texture.id()), area.min, area.max);
  // The outline and the handles may reach past the photo, but never over the instruction or out of the card.
  const float card_left = left - card.padding;
  const float card_right = left + inner + card.padding;
  const ImVec2 clip_min(card_left + 1, instruction_bottom + 1);
  const ImVec2 clip_max(card_right - 1, column_bottom - 1);
  draw_crop_outline(draw, ui, area, *state.spec, photo.marks, clip_min, clip_max);
  const ImVec2 top_dot = area.on_screen(photo.marks.top);
  const ImVec2 chin_dot = area.on_screen(photo.marks.chin);
  const Handle top =
      make_handle(ui, top_dot, top_dot, chin_dot, ui.look.brand_blue, tr(state.lang, TextKey::TopOfHead));
  const Handle chin =
      make_handle(ui, chin_dot, top_dot, chin_dot, ui.look.handle_green, tr(state.lang, TextKey::ChinLabel));
  const bool before = labels_before(ui, top, chin, card_left, card_right);
  const float margin = ui.px(LABEL_MARGIN);
  const HandleRoom room{ImVec2(card_left + margin, instruction_bottom + 1),
                        ImVec2(card_right - margin, column_bottom - margin)};
  draw->PushClipRect(clip_min, clip_max, true);
  draw_handle(draw, ui, top, before, room);
  draw_handle(draw, ui, chin, before, room);
  draw->PopClipRect();

  // The card reaches down the whole column whatever the photo's shape, level with the cards beside it.
  ImGui::SetCursorScreenPos(ImVec2(left, area.max.y));
  ImGui::Dummy(ImVec2(inner, std::max(0.0f, column_bottom - card.padding - area.max.y)));
  end_card(card, ui.look);
  return PhotoPointer{area, top_dot, chin_dot, id, ImGui::GetCurrentWindow()};
}

constexpr ImGuiWindowFlags COLUMN_FLAGS = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground;

ColumnParts measured_parts() {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ColumnParts guess;
  return ColumnParts{storage->GetFloat(ImGui::GetID("##finished_rest"), guess.finished_rest),
                     storage->GetFloat(ImGui::GetID("##check_rest"), guess.check_rest),
                     storage->GetFloat(ImGui::GetID("##output_reach"), guess.output_reach),
                     storage->GetFloat(ImGui::GetID("##tail"), guess.tail)};
}

// Stores the parts and tells whether they changed, which needs one more frame to settle. They change
// with the language, the spec and the column's width, not with the findings.
bool store_parts(const ColumnParts& parts) {
  const ColumnParts before = measured_parts();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  storage->SetFloat(ImGui::GetID("##finished_rest"), parts.finished_rest);
  storage->SetFloat(ImGui::GetID("##check_rest"), parts.check_rest);
  storage->SetFloat(ImGui::GetID("##output_reach"), parts.output_reach);
  storage->SetFloat(ImGui::GetID("##tail"), parts.tail);
  const auto moved = [](float a, float b) { return std::abs(a - b) > 0.5f; };
  return moved(before.finished_rest, parts.finished_rest) || moved(before.check_rest, parts.check_rest) ||
         moved(before.output_reach, parts.output_reach) || moved(before.tail, parts.tail);
}

// The right column: the finished photo, the photo check, the output and the notes, 8 px apart.
void draw_cards(const AppState& state, Ui& ui, float height) {
  const float scale = ui.fonts.scale;
  const float inner = ImGui::GetContentRegionAvail().x - 2 * ui.px(CARD_PADDING);
  const float list =
      state.finished ? check_list_height(state.finished->findings, state.lang, ui.fonts.body, inner, scale) : 0;
  const ColumnFit fit = fit_column(measured_parts(), height, list, scale);
  ColumnParts parts;
  const auto next_card = [&] {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + ui.px(CARD_GAP)));
  };
  const float photo = draw_finished_card(state, ui, fit.finished_height);
  parts.finished_rest = ImGui::GetItemRectSize().y - photo;
  next_card();
  const float drawn = draw_check_panel(state, ui, fit.check_list_height);
  parts.check_rest = ImGui::GetItemRectSize().y - drawn;
  next_card();
  const float output_top = ImGui::GetCursorScreenPos().y;
  const float buttons = draw_output_panel(state, ui);
  parts.output_reach = buttons - output_top;
  next_card();
  draw_notes_card(state, ui);
  parts.tail = ImGui::GetItemRectMax().y - buttons;
  if (store_parts(parts)) ui.settle = true;
}

}  // namespace

ColumnFit fit_column(const ColumnParts& parts, float height, float list_height, float scale) {
  const float list = std::max(list_height, CHECK_LIST_ROOM * scale);
  const float card_gap = CARD_GAP * scale;
  const float reach = parts.finished_rest + card_gap + parts.check_rest + card_gap + parts.output_reach;
  const float largest = FINISHED_MAX_HEIGHT * scale;
  const float photo =
      std::clamp(height - BUTTONS_CLEARANCE * scale - reach - list, FINISHED_MIN_HEIGHT * scale, largest);
  float reserved = list;
  // Two points short of the column, so that its scroll bar does not come and go over a rounding.
  if (photo == largest) reserved = std::max(list, height - reach - photo - parts.tail - 2 * scale);
  return ColumnFit{photo, reserved};
}

void draw_photo_editor(const AppState& state, Ui& ui) {
  if (!state.photo) return;
  const ImVec2 available = ImGui::GetContentRegionAvail();
  const float right = right_column_width(available.x, ui.fonts.scale);
  const float left = std::max(available.x - right - ui.px(16), 1.0f);
  const float height = std::max(available.y, 1.0f);

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  PhotoPointer pointer;
  if (ImGui::BeginChild("##photo_column", ImVec2(left, height), false,
                        COLUMN_FLAGS | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    pointer = draw_left_card(state, ui, ImGui::GetCursorScreenPos().y + height);
  }
  ImGui::EndChild();
  ImGui::SameLine(0, ui.px(COLUMN_GAP));
  // A newly opened photo shows the column from its top, its finished photo first.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID shown_photo = ImGui::GetID("##cards_photo");
  const int serial = static_cast<int>(state.photo->serial);
  if (storage->GetInt(shown_photo, -1) != serial) {
    ImGui::SetNextWindowScroll(ImVec2(-1, 0));
    storage->SetInt(shown_photo, serial);
  }
  if (ImGui::BeginChild("##cards", ImVec2(right, height), false, COLUMN_FLAGS)) draw_cards(state, ui, height);
  ImGui::EndChild();
  // Every card of the column is read or used next, after a save the output panel most of all.
  ui.keep_in_view(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::PopStyleVar();
  if (pointer.window != nullptr) {
    // The dots, where the toast can leave them in sight: reaching for the handles is less likely
    // right after a save than reaching for the panel.
    const float reach = ui.px(DOT_RADIUS + DOT_OUTLINE);
    for (const ImVec2 dot : {pointer.top_dot, pointer.chin_dot}) {
      ui.rather_in_view(ImVec2(dot.x - reach, dot.y - reach), ImVec2(dot.x + reach, dot.y + reach));
    }
    handle_pointer(state, ui, pointer);
    draw_loupe(state, ui, pointer);
  }
}

}  // namespace tavimoro
