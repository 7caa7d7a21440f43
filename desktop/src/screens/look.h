#pragma once
#include "screens/ui.h"

namespace tavimoro {

// The toolkit's standard light or dark visuals, with our rounder corners and text colour.
void install_visuals(bool dark);

}  // namespace tavimoro
