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

// The resolution of the finished photo the card shows on a screen of `scale` pixels per point: the
// checks' CHECK_DPI, or more where the card at its largest would enlarge that render (a 35 x 45 mm
// photo 360 points tall at 200 % takes 407 dpi); PREVIEW_DPI x the scale during a drag.
float shown_dpi(const PhotoSpec& spec, float scale, bool dragging);

// `today` is YYYY-MM-DD in UTC, for the age check. The checks always look at the CHECK_DPI render,
// so their findings and the saved files are the same at every scale.
void refresh_finished(AppState& state, Gui& gui, const std::string& today);

// The loupe's square of the photo around the held handle, while one is held.
void refresh_loupe(AppState& state, Gui& gui);

}  // namespace tavimoro
