#pragma once
#include "screens/ui.h"

namespace tavimoro {

// The toolkit's standard light or dark visuals, with our rounder corners and text colour, every size in
// pixels of `scale`.
void install_visuals(bool dark, float scale);

}  // namespace tavimoro
