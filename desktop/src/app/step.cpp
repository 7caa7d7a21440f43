#include "app/step.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/worker.h"
#include "i18n/translations.h"
#include "screens/ui.h"

namespace tavimoro {
namespace {

void install_photo(AppState& state, Gui& gui, PhotoReady ready) {
  OpenPhoto photo;
  photo.texture = Texture(gui.textures, gui.textures.create(ready.display), ready.display.width, ready.display.height);
  photo.display_scale = static_cast<float>(ready.display.width) / static_cast<float>(ready.photo.image.width);
  photo.marks = ready.marks;
  photo.auto_marks = ready.marks;
  photo.face_count = ready.face_count;
  photo.stem = std::move(ready.stem);
  photo.capture_date = std::move(ready.photo.capture_date);
  photo.image = std::make_shared<const RgbImage>(std::move(ready.photo.image));
  photo.serial = ++state.photos_opened;
  state.photo = std::move(photo);  // the previous photo's texture goes with it
  state.finished.reset();
  state.drag = DragTarget::None;
}

// While a newer photo is being opened the editor is not on screen, so there is nothing to save.
bool editing(const AppState& state) { return state.photo && !state.pending; }

}  // namespace

void follow_scale(AppState& state, Gui& gui) {
  if (!state.photo) return;
  OpenPhoto& photo = *state.photo;
  const RgbImage& image = *photo.image;
  const std::uint32_t side = display_max_side(gui.fonts.scale);
  const ImageSize shown{photo.texture.width(), photo.texture.height()};
  if (display_size(image.width, image.height, side) == shown) return;
  if (!state.render_workers) state.render_workers = std::make_unique<Workers>();
  const RgbImage copy = display_copy(image, side, *state.render_workers);
  photo.texture.upload(gui.textures, copy);
  photo.display_scale = static_cast<float>(copy.width) / static_cast<float>(image.width);
}

bool in_splash(AppState& state, double time) {
  if (state.start_time < 0) state.start_time = time;
  return time - state.start_time < SPLASH_SECONDS;
}

void poll_photo(AppState& state, Gui& gui, double now) {
  if (!state.pending) return;
  std::future<PhotoMessage>& receiver = *state.pending;
  // A worker that died leaves a broken channel: that reads like one still busy, until the user
  // opens another photo.
  if (!receiver.valid() || receiver.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  PhotoMessage message;
  try {
    message = receiver.get();
  } catch (const std::future_error&) {
    return;
  }
  state.pending.reset();
  if (auto* failed = std::get_if<PhotoFailed>(&message.result)) {
    show_status(state, std::move(failed->text), now + ERROR_SHOW_SECONDS, false);
  } else {
    install_photo(state, gui, std::move(std::get<PhotoReady>(message.result)));
    follow_scale(state, gui);  // the scale may have changed while the job ran
  }
}

void take_drops(AppState& state, Gui& gui, const FrameInput& input) {
  if (input.drops.empty()) return;
  const DroppedItem& first = input.drops.front();
  if (first.path) {
    open_photo(state, gui, *first.path);
  } else {
    show_status(state, std::string(tr(state.lang, TextKey::NotAPhoto)), input.time + ERROR_SHOW_SECONDS, false);
  }
}

void run_shortcuts(AppState& state, Gui& gui, const FrameInput& input) {
  for (const Shortcut shortcut : input.shortcuts) {
    switch (shortcut) {
      case Shortcut::OpenPhoto: open_photo_dialog(state, gui); break;
      case Shortcut::SaveOnline:
        if (editing(state)) save_online_photo(state, gui, input.time);
        break;
      case Shortcut::SaveSheetPdf:
        if (editing(state)) save_sheet(state, gui, SheetFormat::Pdf, input.time);
        break;
    }
  }
}

void show_status(AppState& state, std::string text, double expires_at, bool success) {
  state.status = StatusMessage{std::move(text), expires_at, success, std::nullopt};
}

bool keep_status(AppState& state, double now) {
  if (state.status && now > state.status->expires_at) state.status.reset();
  return state.status.has_value();
}

namespace {

// The toast along its line at the bottom, in the gap that holds it best between the rectangles `kept`
// (already grown by the clearance); none when no gap does.
std::optional<ToastPlace> toast_beside(WindowSize window, std::span<const WindowRect> kept,
                                       const std::function<WindowSize(float)>& measure, const ToastRoom& room,
                                       float first_band) {
  const float bottom = window.height - room.bottom;
  const float middle = window.width / 2;
  const float right_end = window.width - room.side;
  // A narrower toast may wrap into more lines and so reach higher: then the gaps are looked for
  // again, in the taller band.
  float band = first_band;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::pair<float, float>> blocked;
    for (const WindowRect& rect : kept) {
      if (rect.top < bottom && rect.bottom > bottom - band) blocked.emplace_back(rect.left, rect.right);
    }
    std::ranges::sort(blocked);
    std::vector<std::pair<float, float>> gaps;
    float from = room.side;
    for (const auto& [left, right] : blocked) {
      if (left > from) gaps.emplace_back(from, std::min(left, right_end));
      from = std::max(from, right);
    }
    if (from < right_end) gaps.emplace_back(from, right_end);

    std::optional<ToastPlace> best;
    float best_shift = 0;
    float tallest = band;
    for (const auto& [left, right] : gaps) {
      if (right - left < room.least_width) continue;
      const float max_width = right - left;
      const WindowSize size = measure(max_width);
      tallest = std::max(tallest, size.height);
      // In the middle of its gap: moved at all, it looks placed there, not pushed.
      const float half = size.width / 2;
      const float centre = (left + right) / 2;
      const ToastPlace place{WindowRect{centre - half, bottom - size.height, centre + half, bottom}, max_width};
      if (std::ranges::any_of(kept, [&](const WindowRect& rect) { return place.rect.overlaps(rect); })) continue;
      const float shift = std::abs(centre - middle);
      if (!best || place.rect.height() < best->rect.height() ||
          (place.rect.height() == best->rect.height() && shift < best_shift)) {
        best = place;
        best_shift = shift;
      }
    }
    if (best || tallest <= band) return best;
    band = tallest;
  }
  return std::nullopt;
}

}  // namespace

ToastPlace place_toast(WindowSize window, std::span<const WindowRect> keep_clear,
                       std::span<const WindowRect> rather_clear,
                       const std::function<WindowSize(float max_width)>& measure, const ToastRoom& room) {
  const float widest = std::max(window.width - 2 * room.side, 1.0f);
  const WindowSize natural = measure(widest);
  const float bottom = window.height - room.bottom;
  const float middle = window.width / 2;
  const ToastPlace usual{
      WindowRect{middle - natural.width / 2, bottom - natural.height, middle + natural.width / 2, bottom}, widest};
  std::vector<WindowRect> firm;
  for (const WindowRect& rect : keep_clear) firm.push_back(rect.grown(room.clearance));
  std::vector<WindowRect> all = firm;
  for (const WindowRect& rect : rather_clear) all.push_back(rect.grown(room.clearance));
  const auto covers = [&](const std::vector<WindowRect>& kept) {
    return std::ranges::any_of(kept, [&](const WindowRect& rect) { return usual.rect.overlaps(rect); });
  };

  if (!covers(all)) return usual;
  if (auto beside = toast_beside(window, all, measure, room, natural.height)) return *beside;
  if (!covers(firm)) return usual;
  if (auto beside = toast_beside(window, firm, measure, room, natural.height)) return *beside;
  // Nothing leaves room for it: better over something for a few seconds than out of sight.
  return usual;
}

}  // namespace tavimoro
