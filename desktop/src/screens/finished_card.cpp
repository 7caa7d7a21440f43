#include <imgui.h>

#include "screens/screens.h"

namespace tavimoro {

void draw_finished_card(const AppState&, Ui&) {}

}  // namespace tavimoro
