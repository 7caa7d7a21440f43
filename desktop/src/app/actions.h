#pragma once
// The operations that change the application state on the user's behalf: opening a photo, carrying
// out the intents the screens returned, saving.
#include <filesystem>
#include <span>

#include "model/gui.h"
#include "model/intent.h"
#include "model/state.h"

namespace tavimoro {

// Starts a photo job and returns at once; an earlier job still running is orphaned.
void open_photo(AppState& state, Gui& gui, const std::filesystem::path& path);

// The native open dialog, then open_photo; a choice also remembers its folder.
void open_photo_dialog(AppState& state, Gui& gui);

// Writes the persisted choices (language, look, spec, last folder); a failure is logged and ignored.
void persist_settings(AppState& state);

void set_spec(AppState& state, SpecId id);

// The handles after a drag step: inside the photo, and the chin at least MIN_MARK_GAP below the top
// (pushed down, or at the bottom edge the top pushed up). Past each other they would turn the finished
// photo upside down, which the checks could only call a tilted head.
HeadMarks ordered_marks(HeadMarks marks, std::uint32_t width, std::uint32_t height);

// The feedback e-mail in the user's mail program (feedback.cpp).
void send_feedback(Gui& gui, bool liked);

// The save actions (saving.cpp). Each does nothing without an open photo; `time` is the frame's, for
// the toast.
void save_online_photo(AppState& state, Gui& gui, double time);
void save_sheet(AppState& state, Gui& gui, SheetFormat format, double time);

void apply(AppState& state, Gui& gui, const Intent& intent, double time);
void apply_all(AppState& state, Gui& gui, std::span<const Intent> intents, double time);

}  // namespace tavimoro
