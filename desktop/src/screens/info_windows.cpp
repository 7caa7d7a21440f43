#include <imgui.h>

#include "screens/screens.h"

namespace tavimoro {

void draw_info_windows(const AppState&, Ui&) {}

}  // namespace tavimoro
