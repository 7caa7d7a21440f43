#include "app/step.h"

#include <chrono>
#include <utility>

#include "app/actions.h"
#include "i18n/translations.h"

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
      case Shortcut::OpenPhoto:
        open_photo_dialog(state, gui);
        break;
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

}  // namespace tavimoro
