#pragma once
// The two embedded typefaces baked into the toolkit's font atlas at every size the screens use, in pixels
// of the display's scale.
#include <imgui.h>

#include "screens/ui.h"

namespace tavimoro {

// Adds the fonts to the atlas (not yet built), each at its size in points times `scale`; the first one
// added, the body font, is the default.
// Every character that a translation, a spec label or a language name uses is included, and the text
// font also covers the Latin, Greek and Cyrillic letters that file names may bring.
Fonts add_fonts(ImFontAtlas& atlas, float scale);

// For a new scale between frames: the fonts baked again into the cleared atlas (its texture is the
// caller's to upload), and the floating windows the toolkit remembers kept at their size and place in
// points. The style follows in the next frame, which sees the fonts' new scale.
void rescale_interface(ImFontAtlas& atlas, Fonts& fonts, float scale);

}  // namespace tavimoro
