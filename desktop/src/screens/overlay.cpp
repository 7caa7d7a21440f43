/*
 * Draws what lies above the ordinary screens: the dimmed notice for a dropped photo, and the toast
 * that reports state.status. The toast is measured by toast_size and drawn by draw_toast, and both
 * rely on toast_text to decide whether the message wraps. They agree only when given the same
 * max_width and an unchanged status. The toast's one action, showing a folder, leaves as an intent
 * through ui.ask.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"

namespace tavimoro {

void draw_drop_overlay(const AppState& state, Ui& ui) {
  // The foreground list is painted over every window in the viewport, and being only a drawing it
  // takes no input.
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const float inset = ui.px(16);
  draw->AddRectFilled(ImVec2(0, 0), size, IM_COL32(0, 0, 0, 140));
  draw->AddRect(ImVec2(inset, inset), ImVec2(size.x - inset, size.y - inset), ui.look.brand_blue.u32(), ui.px(24), 0,
                ui.px(3));
  const std::string_view text = tr(state.lang, TextKey::DropPhoto);
  ImFont* font = ui.fonts.banner;
  const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  // Centred on both axes: in an 800 px wide display a 300 px text starts at 250. The end pointer
  // is passed because a string_view need not end in a null.
  draw->AddText(font, font->FontSize, ImVec2((size.x - text_size.x) / 2, (size.y - text_size.y) / 2),
                IM_COL32(255, 255, 255, 255), text.data(), text.data() + text.size());
}

namespace {

constexpr float TOAST_PADDING_X = 18;  // points
constexpr float TOAST_PADDING_Y = 10;

// Used for measuring and for drawing, so the button has the width that toast_size counted.
std::string show_folder_label(const AppState& state) {
  return with_id(tr(state.lang, TextKey::ShowFolder), "show-folder");
}

// The text's size as drawn inside a toast of at most `max_width`, and whether it wraps there: a long
// text (a file name the user typed, a long translation) wraps instead of running past the edges.
struct ToastText {
  ImVec2 size;
  float wrap = 0;  // 0: one line per line of the text
};

ToastText toast_text(const StatusMessage& status, const Ui& ui, float max_width) {
  // At scale 1 a max_width of 400 leaves 364 for text, so a 300 px line stays whole and a 500 px
  // one wraps. The floor of 1 keeps a wrap width above 0, which stands for no wrapping.
  const float inner = std::max(max_width - 2 * ui.px(TOAST_PADDING_X), 1.0f);
  ImFont* font = ui.fonts.body;
  const char* begin = status.text.data();
  const char* end = begin + status.text.size();
  ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, begin, end);
  float wrap = 0;
  if (size.x > inner) {
    // Broken into lines the way wrapped_text_in breaks them.
    wrap = inner;
    std::string broken;
    // The lines are joined again and measured as one text, which gives the widest line and the
    // full height. A wrapped toast can so be narrower than max_width.
    const std::vector<std::string_view> lines = wrap_lines(status.text, font, wrap);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) broken.push_back('\n');
      broken.append(lines[i]);
    }
    size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, broken.data(), broken.data() + broken.size());
  }
  // Rounds a fraction up and leaves whole widths alone: 120.3 becomes 121, 120 stays 120.
  size.x = std::floor(size.x + 0.99999f);  // as the toolkit rounds a text item
  return ToastText{size, wrap};
}

}  // namespace

// Without a status the result is an empty WindowSize. Otherwise it is the outer size, padding
// included: at scale 1 a 200 by 20 text with no folder gives 236 by 40.
WindowSize toast_size(const AppState& state, const Ui& ui, float max_width) {
  if (!state.status) return {};
  const ImVec2 text = toast_text(*state.status, ui, max_width).size;
  float width = text.x;
  float height = text.y;
  if (state.status->folder) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string label = show_folder_label(state);
    // The last argument leaves out anything from "##" on, as the button does when it draws its
    // label. The button sits below the text, so the wider of the two sets the width while the
    // heights add up.
    width = std::max(width, ImGui::CalcTextSize(label.c_str(), nullptr, true).x + 2 * style.FramePadding.x);
    height += style.ItemSpacing.y + ImGui::GetFrameHeight();
  }
  return WindowSize{width + 2 * ui.px(TOAST_PADDING_X), height + 2 * ui.px(TOAST_PADDING_Y)};
}

void draw_toast(const AppState& state, Ui& ui, const WindowRect& place, float max_width) {
  if (!state.status) return;
  const StatusMessage& status = *state.status;
  const ImVec2 padding = ui.px(TOAST_PADDING_X, TOAST_PADDING_Y);
  // Only the middle and the bottom of `place` count; the pivot hangs the window from its bottom
  // centre, so it grows upwards. With left 100, right 500 and bottom 580 a 236 px wide toast spans
  // 182 to 418 and ends at 580.
  ImGui::SetNextWindowPos(ImVec2((place.left + place.right) / 2, place.bottom), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ui.px(14));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, (status.success ? ui.look.toast_success : ui.look.toast_error).vec4());
  // Appearing must not take the keyboard focus from the window in use, and the position is set
  // anew each frame, so none is saved.
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  // Only a toast with a button takes the pointer; the others let it through to what lies beneath.
  if (ImGui::Begin("##toast", nullptr, status.folder ? FLAGS : FLAGS | ImGuiWindowFlags_NoInputs)) {
    // Over the information windows too, even the one the user clicked last.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const Colour text = status.success && ui.look.dark ? Colour{0, 0, 0} : Colour{255, 255, 255};
    const ToastText layout = toast_text(status, ui, max_width);
    if (layout.wrap == 0) {
      text_in(status.text, ui.fonts.body, text);
    } else {
      // The wrap position is counted from the window's left edge, not from the cursor, hence the
      // sum. It must equal the width toast_text broke the lines at, or the drawn height would
      // differ from the measured one.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + layout.wrap);
      wrapped_text_in(status.text, ui.fonts.body, text);
      ImGui::PopTextWrapPos();
    }
    if (status.folder) {
      const std::string label = show_folder_label(state);
      ImGui::PushStyleColor(ImGuiCol_Text, text.vec4());
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
      // Tints of the text colour, so the button shows up on the toast whether its text is black or
      // white.
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Colour{text.r, text.g, text.b, 40}.vec4());
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, Colour{text.r, text.g, text.b, 70}.vec4());
      ImGui::PushStyleColor(ImGuiCol_Border, Colour{text.r, text.g, text.b, 150}.vec4());
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
      ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ui.px(8));
      if (ImGui::Button(label.c_str())) ui.ask(intent::ShowFolder{*status.folder});
      ImGui::PopStyleVar(2);
      ImGui::PopStyleColor(5);
    }
  }
  // End is due even when Begin returned false. The pops after it match the one colour and three
  // style variables pushed before Begin.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace tavimoro
