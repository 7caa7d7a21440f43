#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavimoro::platform {

void prepare_window_system() {
  SDL_SetHint(SDL_HINT_APP_NAME, "Tavimoro");
  // The application id becomes the X11 window class and the Wayland app id; a value the user set wins.
  ::setenv("SDL_VIDEO_X11_WMCLASS", "Brennwick.Tavimoro", 0);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", "Brennwick.Tavimoro", 0);
}

bool has_real_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked != nullptr && *asked != '\0';
}

Lang os_language() {
  // SDL reads LANG, then LANGUAGE (the SDL_PREFERRED_LOCALES hint overrides both); the first entry is
  // the user's interface language.
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (locales == nullptr) return Lang::En;
  const Lang lang = locales[0].language != nullptr ? lang_from_locale_name(locales[0].language) : Lang::En;
  SDL_free(locales);
  return lang;
}

Screen primary_screen() {
  Screen screen;
  // The queries need the video subsystem; leave it as it was found.
  const bool was_running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!was_running && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return screen;
  if (has_real_display()) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
      screen.work_area = WorkArea{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    }
    // Fails under Xvfb and wherever the server reports no physical size.
    float horizontal_dpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal_dpi, nullptr) == 0 && horizontal_dpi > 0) {
      screen.dpi = horizontal_dpi;
    }
  }
  if (!was_running) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return screen;
}

bool show_warning(std::string_view caption, std::string_view text) {
  // Without a display (or, on X11, without core fonts) SDL gives up within milliseconds.
  const std::string caption_text(caption);
  const std::string body(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption_text.c_str(), body.c_str(), nullptr) == 0;
}

void end_thread() {
  // SDL's per-thread error text has no destructor on threads that SDL did not start.
  SDL_TLSCleanup();
}

}  // namespace tavimoro::platform
