#include "app/actions.h"

namespace tavimoro {

void send_feedback(Gui&, bool) {}

}  // namespace tavimoro
