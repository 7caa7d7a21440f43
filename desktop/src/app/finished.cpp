#include "app/finished.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/log.h"
#include "screens/editor.h"

namespace tavimoro {

std::string render_key(const PhotoSpec& spec, const HeadMarks& marks) {
  // Fixed notation with one decimal, correctly rounded: handles that agree to a tenth of a pixel
  // share a key, so sub-pixel jitter renders nothing.
  std::string key(spec.id);
  key += '|';
  const float values[] = {marks.top.x, marks.top.y, marks.chin.x, marks.chin.y};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) key += ',';
    char text[64];
    const auto end = std::to_chars(std::begin(text), std::end(text), values[i], std::chars_format::fixed, 1).ptr;
    key.append(text, end);
  }
  return key;
}

float shown_dpi(const PhotoSpec& spec, float scale, bool dragging) {
  scale = std::max(scale, 1.0f);
  if (dragging) return PREVIEW_DPI * scale;
  const ImVec2 room = finished_photo_room(scale);
  const float fits = std::min(room.x * 25.4f / spec.width_mm, room.y * 25.4f / spec.height_mm);
  return std::max(CHECK_DPI, std::ceil(fits));
}

void refresh_finished(AppState& state, Gui& gui, const std::string& today) {
  if (!state.photo) {
    state.finished.reset();
    return;
  }
  const OpenPhoto& photo = *state.photo;
  std::string key = render_key(*state.spec, photo.marks);
  const bool idle = state.drag == DragTarget::None;
  const float dpi = shown_dpi(*state.spec, gui.fonts.scale, !idle);
  const bool same_photo = state.finished && state.finished->key == key;
  if (same_photo && (!idle || (state.finished->full_check && state.finished->dpi == dpi))) return;

  // Alone, the 300 dpi render of a camera photo takes most of a frame; over row bands it takes a few ms.
  if (!state.render_workers) state.render_workers = std::make_unique<Workers>();
  const auto render = [&](float at) {
    auto rendered = render_finished(*photo.image, *state.spec, photo.marks, at, *state.render_workers);
    if (!rendered) log_warn("rendering the finished photo: " + rendered.error());
    return rendered;
  };
  // The checks look at the CHECK_DPI render, redone only for new handles or a new spec; the card may
  // show a finer one.
  std::optional<FinishedPhoto> checked;
  std::optional<std::vector<CheckFinding>> findings;
  if (idle && !(same_photo && state.finished->full_check)) {
    auto rendered = render(CHECK_DPI);
    if (!rendered) return;
    checked = std::move(*rendered);
    findings = shown_findings(run_checks(CheckInput{photo.face_count, *state.spec, *checked, photo.capture_date, today,
                                                    tilt_degrees(photo.marks), CHECK_DPI}),
                              photo.face_count);
  }
  float shown_at = dpi;
  std::optional<FinishedPhoto> shown;
  if (checked && dpi == CHECK_DPI) {
    shown = std::move(checked);
  } else if (auto rendered = render(dpi)) {
    shown = std::move(*rendered);
  } else if (checked) {
    shown = std::move(checked);  // enlarged on screen, but current
    shown_at = CHECK_DPI;
  } else {
    return;
  }
  // Without new checks the last settled list stays: during a drag, and at a new scale.
  if (!findings) findings = state.finished ? std::move(state.finished->findings) : std::vector<CheckFinding>{};
  state.result_texture.upload(gui.textures, shown->image);
  state.finished =
      FinishedCache{shown->image.width, shown->image.height, std::move(key), std::move(*findings), idle, shown_at};
}

void refresh_loupe(AppState& state, Gui& gui) {
  Loupe& loupe = state.loupe;
  if (!state.photo || state.drag == DragTarget::None) {
    loupe.shown = false;
    return;
  }
  const RgbImage& image = *state.photo->image;
  const Point held = state.drag == DragTarget::Top ? state.photo->marks.top : state.photo->marks.chin;
  const auto half = static_cast<std::int32_t>(LOUPE_SIDE / 2);
  const std::int32_t left = static_cast<std::int32_t>(std::floor(held.x)) - half;
  const std::int32_t top = static_cast<std::int32_t>(std::floor(held.y)) - half;
  if (loupe.shown && loupe.texture && loupe.left == left && loupe.top == top) return;
  // A few thousand pixels copied from the full photo: the display copy has lost the detail the loupe is for.
  // Outside the photo it is grey, neither the white of the crop nor the card's fill.
  RgbImage square(LOUPE_SIDE, LOUPE_SIDE);
  std::fill(square.pixels.begin(), square.pixels.end(), std::uint8_t{128});
  for (std::uint32_t row = 0; row < LOUPE_SIDE; ++row) {
    const std::int64_t y = std::int64_t{top} + row;
    if (y < 0 || y >= image.height) continue;
    const std::int64_t from = std::max<std::int64_t>(left, 0);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{left} + LOUPE_SIDE, image.width);
    if (from >= to) continue;
    std::copy_n(image.row(static_cast<std::uint32_t>(y)) + 3 * from, 3 * (to - from),
                square.row(row) + 3 * (from - left));
  }
  loupe.texture.upload(gui.textures, square);
  loupe.left = left;
  loupe.top = top;
  loupe.shown = true;
}

}  // namespace tavimoro
