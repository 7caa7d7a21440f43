#include <imgui.h>

#include "screens/screens.h"

namespace tavimoro {

void draw_header(const AppState&, Ui&) {}

}  // namespace tavimoro
