#pragma once
// What a frame does before anything is drawn: the splash gate, the photo job's result, drops,
// shortcuts, the toast's expiry and its place. No drawing here.
#include <functional>
#include <span>
#include <string>

#include "model/gui.h"
#include "model/window_rect.h"
#include "model/state.h"

namespace tavimoro {

// Whether the frame at `time` still belongs to the splash; the first frame sets start_time.
bool in_splash(AppState& state, double time);

// Takes the job's message when it has arrived, without waiting, and applies it.
void poll_photo(AppState& state, Gui& gui, double now);

// A new scale of the interface: the open photo's display copy made again for it where its size
// differs, from the full photo on the render threads (13 ms for a 12-megapixel photo going to 200 %,
// once per move to another screen).
void follow_scale(AppState& state, Gui& gui);

// The first item of this frame's drop, if any.
void take_drops(AppState& state, Gui& gui, const FrameInput& input);

// Shortcuts that need a photo do nothing without one.
void run_shortcuts(AppState& state, Gui& gui, const FrameInput& input);

void show_status(AppState& state, std::string text, double expires_at, bool success);

// Clears the toast once its time is over; true while it is still to be shown.
bool keep_status(AppState& state, double now);

// The toast's distances, in pixels.
struct ToastRoom {
  float side = 16;          // least room between the toast and the window's left and right edges
  float bottom = 40;        // from the window's bottom edge up to the toast's
  float clearance = 8;      // least room between the toast and what it leaves uncovered
  float least_width = 200;  // a gap narrower than this cannot hold a toast worth reading
};

// Where the toast goes, and the widest it may be there: its text wraps to fit.
struct ToastPlace {
  WindowRect rect;
  float max_width = 0;
};

// `measure` gives the toast's size when it may be at most that wide. The toast sits at the bottom in
// the middle of the window. Where that would cover something of `keep_clear` or `rather_clear`, it
// moves along the same line into the middle of the gap beside it that holds it with the fewest lines
// (of those, the gap nearest to the middle), narrowed to the gap when it must be. Where no gap leaves
// both uncovered, only `keep_clear` counts; where no place leaves even that, it stays in the middle.
ToastPlace place_toast(WindowSize window, std::span<const WindowRect> keep_clear,
                       std::span<const WindowRect> rather_clear,
                       const std::function<WindowSize(float max_width)>& measure, const ToastRoom& room);

}  // namespace tavimoro
