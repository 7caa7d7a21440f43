#pragma once
// The finished photo and its checks, cached under a key and redone only when the key changes, or once
// at full resolution when a drag ends.
#include <string>

#include "app/gui.h"
#include "app/state.h"

namespace tavimoro {

// "{spec id}|{top x},{top y},{chin x},{chin y}", each with exactly one decimal.
std::string render_key(const PhotoSpec& spec, const HeadMarks& marks);

// `today` is YYYY-MM-DD in UTC, for the age check.
void refresh_finished(AppState& state, Gui& gui, const std::string& today);

// Today's date in UTC as YYYY-MM-DD.
std::string utc_today();

}  // namespace tavimoro
