#pragma once
// What a frame does before anything is drawn: the splash gate, the photo job's result, drops,
// shortcuts and the toast's expiry. No drawing here.
#include <string>

#include "model/gui.h"
#include "model/state.h"

namespace tavimoro {

// Whether the frame at `time` still belongs to the splash; the first frame sets start_time.
bool in_splash(AppState& state, double time);

// Takes the job's message when it has arrived, without waiting, and applies it.
void poll_photo(AppState& state, Gui& gui, double now);

// The first item of this frame's drop, if any.
void take_drops(AppState& state, Gui& gui, const FrameInput& input);

// Shortcuts that need a photo do nothing without one.
void run_shortcuts(AppState& state, Gui& gui, const FrameInput& input);

void show_status(AppState& state, std::string text, double expires_at, bool success);

// Clears the toast once its time is over; true while it is still to be shown.
bool keep_status(AppState& state, double now);

}  // namespace tavimoro
