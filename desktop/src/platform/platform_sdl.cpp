// What the platform layer asks of SDL alike on every system.
#include <SDL.h>

#include <string_view>

#include "platform/platform.h"

namespace tavimoro::platform {

bool has_real_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked != nullptr && *asked != '\0';
}

}  // namespace tavimoro::platform
