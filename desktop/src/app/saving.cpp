#include "app/actions.h"

namespace tavimoro {

void save_online_photo(AppState&, Gui&, double) {}

void save_sheet(AppState&, Gui&, SheetFormat, double) {}

}  // namespace tavimoro
