#include "app/finished.h"

#include <chrono>
#include <charconv>

#include "base/log.h"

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

void refresh_finished(AppState& state, Gui& gui, const std::string& today) {
  if (!state.photo) {
    state.finished.reset();
    return;
  }
  const OpenPhoto& photo = *state.photo;
  std::string key = render_key(*state.spec, photo.marks);
  const bool idle = state.drag == DragTarget::None;
  if (state.finished && state.finished->key == key && (!idle || state.finished->full_check)) return;

  const float dpi = idle ? CHECK_DPI : PREVIEW_DPI;
  // Alone, the 300 dpi render of a camera photo takes most of a frame; over row bands it takes a few ms.
  if (!state.render_workers) state.render_workers = std::make_unique<Workers>();
  const auto rendered = render_finished(*photo.image, *state.spec, photo.marks, dpi, *state.render_workers);
  if (!rendered) {
    log_warn("rendering the finished photo: " + rendered.error());
    return;
  }
  const FinishedPhoto& render = *rendered;
  std::vector<CheckFinding> findings;
  if (idle) {
    findings = run_checks(CheckInput{photo.face_count, *state.spec, render, photo.capture_date, today,
                                     tilt_degrees(photo.marks), CHECK_DPI});
  } else if (state.finished) {
    findings = std::move(state.finished->findings);  // the last settled list stays during a drag
  }
  state.result_texture.upload(gui.textures, render.image);
  state.finished = FinishedCache{render.image.width, render.image.height, std::move(key), std::move(findings), idle, dpi};
}

std::string utc_today() {
  // The date part of a log line's time stamp, so both agree (times before 1970 included).
  return format_log_line(std::chrono::system_clock::now(), LogLevel::Info, "").substr(0, 10);
}

}  // namespace tavimoro
