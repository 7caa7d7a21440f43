/*
 * Builds the App, which takes over the argument strings but only points at the window, without
 * owning it.
 */
#include "app/app.h"

namespace tavimoro {

std::unique_ptr<App> create_app(std::vector<std::string> args, SDL_Window* window) {
  auto app = std::make_unique<App>();
  app->args = std::move(args);
  app->window = window;
  return app;
}

void handle_event(App&, const SDL_Event&) {}

void update(App&) {}

ScreenColour background_colour(const App&) { return WINDOW_BACKGROUND; }

}  // namespace tavimoro
