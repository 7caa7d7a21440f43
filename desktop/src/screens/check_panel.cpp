#include <imgui.h>

#include "screens/screens.h"

namespace tavimoro {

void draw_check_panel(const AppState&, Ui&) {}

void draw_notes_card(const AppState&, Ui&) {}

}  // namespace tavimoro
