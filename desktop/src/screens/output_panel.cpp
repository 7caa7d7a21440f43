#include <imgui.h>

#include "screens/screens.h"

namespace tavimoro {

void draw_output_panel(const AppState&, Ui&) {}

}  // namespace tavimoro
