#pragma once
// Turns the window system's events into the application's FrameInput: drops and shortcuts here, all
// other input to the GUI toolkit.
#include <SDL.h>

#include "model/gui.h"

namespace tavimoro {

class InputCollector {
 public:
  // True when the event is the application's alone (a shortcut), so the toolkit must not see it.
  bool take(const SDL_Event& event, FrameInput& input);

 private:
  bool in_drop_ = false;
  bool drop_has_item_ = false;
};

}  // namespace tavimoro
