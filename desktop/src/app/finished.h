#pragma once
// The finished photo and its checks, cached under a key and redone only when the key changes, or once
// at full resolution when a drag ends.
#include <cstdint>
#include <string>
#include <vector>

#include "model/gui.h"
#include "model/state.h"

namespace tavimoro {

// "{spec id}|{top x},{top y},{chin x},{chin y}", each with exactly one decimal.
std::string render_key(const PhotoSpec& spec, const HeadMarks& marks);

// `today` is YYYY-MM-DD in UTC, for the age check.
void refresh_finished(AppState& state, Gui& gui, const std::string& today);

// The loupe's square of the photo around the held handle, while one is held.
void refresh_loupe(AppState& state, Gui& gui);

}  // namespace tavimoro
