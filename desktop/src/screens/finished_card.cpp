/*
 * Draws the card of the finished photo: a heading row with the guides checkbox, the photo scaled
 * into the room it is given, and with guides on, the size guides over it and a legend below. The
 * guides start as millimetres worked out from the photo spec in size_guides, and guide_offset
 * turns them into shown pixels only while drawing. The card leaves the state alone: ticking the
 * box asks for an intent. The caller gets back the photo's shown height, 0 when there is none.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "i18n/translations.h"
#include "screens/editor.h"
#include "screens/finished_card.h"
#include "screens/screens.h"
#include "screens/widgets.h"
#include "tavimoro/geom.h"

namespace tavimoro {

// The band is where the crown may lie while the chin stays put, so the largest head gives its top
// edge. With the crown at 4 mm and a target head of 34 mm the chin is at 38 mm; a range of 32 to
// 36 mm then puts the band from 2 to 6 mm. It comes first so that the lines are drawn over it.
std::vector<Guide> size_guides(const PhotoSpec& spec) {
  const float crown = crown_mm(spec);
  const float chin = crown + target_head_mm(spec);
  std::vector<Guide> guides{
      {GuideKind::HeadBand, chin - spec.head_max_mm, chin - spec.head_min_mm},
      {GuideKind::CrownLine, crown, crown},
      {GuideKind::ChinLine, chin, chin},
  };
  // The eye line is given from the bottom edge, so it is turned round and its maximum becomes the
  // box's top: 23 to 30 mm on a 45 mm photo gives 15 to 22 mm from the top. A spec without an eye
  // line gets no box.
  if (spec.eye_line_mm) {
    guides.push_back(
        {GuideKind::EyeBox, spec.height_mm - spec.eye_line_mm->max_mm, spec.height_mm - spec.eye_line_mm->min_mm});
  }
  guides.push_back({GuideKind::CentreLine, 0, spec.height_mm});
  return guides;
}

float guide_offset(float mm, float dpi, float pixel_height, float shown_height) {
  // Millimetres become rendered pixels, then a share of the photo's height, then shown pixels. One
  // inch at 300 dpi is 300 px, half of a 600 px photo, so it lies at 100 px when shown 200 px
  // tall. pixel_height must not be 0.
  return mm * (dpi / MM_PER_INCH) / pixel_height * shown_height;
}

namespace {

// `min` and `max` are the photo's corners on screen, while dpi and pixel_height describe the photo
// as rendered, whatever size it is shown at.
void draw_guides(ImDrawList* draw, const Ui& ui, const PhotoSpec& spec, float dpi, float pixel_height, ImVec2 min,
                 ImVec2 max) {
  const float shown = max.y - min.y;
  const float line = ui.px(1.5f);
  const auto y = [&](float mm) { return min.y + guide_offset(mm, dpi, pixel_height, shown); };
  for (const Guide& guide : size_guides(spec)) {
    switch (guide.kind) {
      case GuideKind::HeadBand:
        draw->AddRectFilled(ImVec2(min.x, y(guide.top_mm)), ImVec2(max.x, y(guide.bottom_mm)),
                            premultiplied(7, 17, 34, 40));
        break;
      case GuideKind::CrownLine:
        draw->AddLine(ImVec2(min.x, y(guide.top_mm)), ImVec2(max.x, y(guide.top_mm)), ui.look.brand_blue.u32(), line);
        break;
      case GuideKind::ChinLine:
        draw->AddLine(ImVec2(min.x, y(guide.top_mm)), ImVec2(max.x, y(guide.top_mm)), ui.look.handle_green.u32(), line);
        break;
      case GuideKind::EyeBox:
        draw->AddRect(ImVec2(min.x, y(guide.top_mm)), ImVec2(max.x, y(guide.bottom_mm)),
                      premultiplied(125, 75, 13, 160), 0, 0, 1.0f);
        break;
      case GuideKind::CentreLine: {
        // The one vertical guide: it takes its ends from the photo's corners, not from the guide's
        // millimetres.
        const float x = (min.x + max.x) / 2;
        draw->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), premultiplied(120, 120, 120, 120), 1.0f);
        break;
      }
    }
  }
}

constexpr float SWATCH_WIDTH = 22;  // points
constexpr float SWATCH_HEIGHT = 12;
constexpr float SWATCH_GAP = 8;

// What the shaded band, the eye box and the chin line ask for, each beside a small sample of itself.
void draw_legend(const AppState& state, const Ui& ui) {
  struct Entry {
    GuideKind kind;
    TextKey text;
  };
  std::vector<Entry> entries{{GuideKind::HeadBand, TextKey::GuideHeadBand}};
  // The same condition as in size_guides, so the legend explains the eye box only when one can be
  // drawn.
  if (state.spec->eye_line_mm) entries.push_back({GuideKind::EyeBox, TextKey::GuideEyeBox});
  entries.push_back({GuideKind::ChinLine, TextKey::GuideChinLine});
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImFont* font = ui.fonts.small;
  const float left = ImGui::GetCursorScreenPos().x;
  const ImVec2 swatch = ui.px(SWATCH_WIDTH, SWATCH_HEIGHT);
  for (const Entry& entry : entries) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Level with the first line of the text, also when the text wraps onto more lines.
    const float middle = at.y + font->FontSize / 2 + ui.px(1);
    const ImVec2 min(at.x, middle - swatch.y / 2);
    const ImVec2 max(at.x + swatch.x, middle + swatch.y / 2);
    switch (entry.kind) {
      case GuideKind::HeadBand:
        // Darker than over a photo: the band's own tint barely shows on the card.
        draw->AddRectFilled(min, max, premultiplied(7, 17, 34, 40));
        draw->AddRect(min, max, premultiplied(7, 17, 34, 90), 0, 0, 1.0f);
        break;
      case GuideKind::EyeBox: draw->AddRect(min, max, premultiplied(125, 75, 13, 160), 0, 0, 1.0f); break;
      // Only the chin line comes here; another kind added to the entries would need its own case
      // to avoid the chin's green.
      default:
        draw->AddLine(ImVec2(min.x, middle), ImVec2(max.x, middle), ui.look.handle_green.u32(), ui.px(1.5f));
        break;
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x + swatch.x + ui.px(SWATCH_GAP), at.y));
    wrapped_text_in(tr(state.lang, entry.text), font, ui.look.secondary_text);
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetItemRectMax().y + ui.px(2)));
  }
  ImGui::Dummy(ImVec2(0, 0));
}

// "Finished photo" on the left, the guides checkbox at the right edge (below it when both do not fit).
void draw_heading_row(const AppState& state, Ui& ui, float inner_width) {
  const std::string title(tr(state.lang, TextKey::FinishedPhotoTitle));
  const std::string label(tr(state.lang, TextKey::ShowGuides));
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::PushFont(ui.fonts.heading);
  const ImVec2 title_size = ImGui::CalcTextSize(title.c_str());
  ImGui::PopFont();
  const float frame = ImGui::GetFrameHeight();
  // A checkbox is a square of the frame's height, a small space and its label. The title is
  // measured in the heading font, this in the font around the card, hence the pop before it.
  const float box = frame + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label.c_str()).x;
  // At scale 1 a 120 px title and a 150 px box need 286 px with the gap: one row in a 300 px card,
  // two in a 280 px one.
  const bool one_row = title_size.x + ui.px(16) + box <= inner_width;
  const float row = std::max(frame, title_size.y);

  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (row - title_size.y) / 2));
  text_in(title, ui.fonts.heading, ui.look.brand_blue);
  const float box_top = one_row ? start.y + (row - frame) / 2 : start.y + row + style.ItemSpacing.y;
  // Right-aligned, but a box wider than the card starts at its left edge instead of outside it.
  ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(0.0f, inner_width - box), box_top));
  // A copy for the toolkit to flip; the state itself changes only through the intent.
  bool on = state.show_guides;
  {
    // The light look's box is white like the card: as a field it shows also when it is not ticked.
    const FieldLook field(ui.look);
    if (ImGui::Checkbox(label.c_str(), &on)) ui.ask(intent::SetShowGuides{on});
  }
  ImGui::SetCursorScreenPos(ImVec2(start.x, one_row ? start.y + row : box_top + frame));
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace

float draw_finished_card(const AppState& state, Ui& ui, float photo_height) {
  Card card;
  begin_card(card, ui);
  const float inner = card.inner_width;
  const float left = ImGui::GetCursorScreenPos().x;
  draw_heading_row(state, ui, inner);
  float shown = 0;
  // The size tests also keep the divisions by width and height below from dividing by 0.
  if (state.finished && state.result_texture && state.finished->width > 0 && state.finished->height > 0) {
    const FinishedCache& finished = *state.finished;
    const float w = static_cast<float>(finished.width);
    const float h = static_cast<float>(finished.height);
    // The tighter of width and height decides, so the proportions stay: 400 x 500 px in a room of
    // 300 x 250 px gives min(0.75, 0.5), shown as 200 x 250. A small photo may be enlarged.
    const float s = std::min(inner / w, std::min(photo_height, ui.px(FINISHED_MAX_HEIGHT)) / h);
    // Rounded down to whole pixels, so the photo never exceeds its room.
    const ImVec2 size(std::floor(w * s), std::floor(h * s));
    const ImVec2 min(std::floor(left + (inner - size.x) / 2), ImGui::GetCursorScreenPos().y);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImGui::SetCursorScreenPos(min);
    // The image goes straight to the draw list, which takes no layout room; this reserves it, so
    // the legend starts below.
    ImGui::Dummy(size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddImage(reinterpret_cast<ImTextureID>(state.result_texture.id()), min, max);
    if (state.show_guides) draw_guides(draw, ui, *state.spec, finished.dpi, h, min, max);
    // Where the crop left the source the photo is white, like the card: a hairline shows its edge.
    draw->AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), ui.look.card_border.u32(), 0, 0, 1.0f);
    shown = size.y;
  }
  // Depends on the checkbox alone, so the legend also shows while there is no photo.
  if (state.show_guides) {
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y + ui.px(2)));
    draw_legend(state, ui);
  }
  end_card(card, ui.look);
  return shown;
}

}  // namespace tavimoro
