/*
 * Holds the light and the dark colour tables and turns one of them into the toolkit's global
 * style. install_visuals builds a fresh style, takes the toolkit's matching palette, lays a few
 * colours from look_for over it, sets the sizes in points, scales them and only then makes the
 * style current.
 */
#include "screens/look.h"

#include <imgui.h>

namespace tavimoro {

// The reference is to a function-local static, built on first use and valid until the program
// ends. Values are matched to fields by position, so both tables must keep the same order.
const Look& look_for(bool dark) {
  static constexpr Colour BRAND_BLUE{47, 111, 214};
  static constexpr Colour HANDLE_GREEN{31, 157, 107};
  // clang-format off
  static const Look LIGHT{false,
                          {243, 247, 255},
                          {29, 42, 74},
                          {255, 255, 255},
                          {217, 228, 247},
                          {29, 42, 74},
                          {180, 83, 9},
                          BRAND_BLUE,
                          HANDLE_GREEN,
                          {91, 103, 133},
                          {29, 42, 74},
                          {31, 138, 76},
                          {180, 83, 9},
                          {192, 38, 58}};
  static const Look DARK{true,
                         {22, 27, 43},
                         {232, 238, 255},
                         {34, 41, 62},
                         {54, 64, 92},
                         {232, 238, 255},
                         {245, 166, 91},
                         BRAND_BLUE,
                         HANDLE_GREEN,
                         {169, 180, 207},
                         {232, 238, 255},
                         {92, 208, 143},
                         {245, 166, 91},
                         {255, 122, 138}};
  // clang-format on
  return dark ? DARK : LIGHT;
}

}  // namespace tavimoro

namespace tavimoro {

void install_visuals(bool dark, float scale) {
  // From the toolkit's defaults each time, so that the sizes are scaled once, whatever came before.
  ImGuiStyle style;
  if (dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  // Has to follow the palette call above, which writes the whole colour table and would undo these
  // three.
  const Look& look = look_for(dark);
  style.Colors[ImGuiCol_Text] = look.text.vec4();
  style.Colors[ImGuiCol_PopupBg] = look.header.vec4();
  style.Colors[ImGuiCol_Border] = look.card_border.vec4();
  style.WindowRounding = 12;
  style.ChildRounding = 0;
  style.FrameRounding = 8;
  style.PopupRounding = 10;
  style.GrabRounding = 6;
  style.ScrollbarRounding = 8;
  style.FramePadding = ImVec2(10, 6);
  style.ItemSpacing = ImVec2(8, 6);
  style.WindowPadding = ImVec2(14, 12);
  style.PopupBorderSize = 1;
  // Comes after the sizes, since it multiplies what is already there: at scale 1.5 a FramePadding
  // of (10, 6) becomes (15, 9).
  style.ScaleAllSizes(scale);
  ImGui::GetStyle() = style;
}

}  // namespace tavimoro
