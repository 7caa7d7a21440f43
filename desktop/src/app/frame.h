#pragma once
// The application's frame: the state made once when the window exists, then one update per frame.
#include <string>
#include <vector>

#include "model/gui.h"
#include "model/state.h"

namespace tavimoro {

// Settings, look, icon, spec and paper; then the first command-line argument that names an existing
// regular file is opened as the photo (folders and missing names are skipped).
AppState create_app(Gui& gui, const std::vector<std::string>& args);

// One frame, between the toolkit's NewFrame and Render: take in what happened, bring the finished photo
// up to date, lay out the whole window, carry out what the user asked for.
void update(AppState& state, Gui& gui, const FrameInput& input);

// Whether the dark look is in effect: the chosen one, or for System the desktop's preference.
bool effective_dark(Theme theme, std::optional<bool> system_prefers_dark);

}  // namespace tavimoro
