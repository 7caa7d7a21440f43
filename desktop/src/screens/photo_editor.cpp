#include <imgui.h>

#include "screens/screens.h"

namespace tavimoro {

void draw_photo_editor(const AppState&, Ui&) {}

}  // namespace tavimoro
