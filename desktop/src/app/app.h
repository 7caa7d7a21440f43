#pragma once
// The application object. The event loop makes it once the window, its GL context and the GUI toolkit
// exist, hands it every event, and calls update once per frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace tavimoro {

struct ScreenColour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
};

inline constexpr ScreenColour WINDOW_BACKGROUND{243, 247, 255};

struct App {
  std::vector<std::string> args;  // the command line after the program's name
  SDL_Window* window = nullptr;
};

std::unique_ptr<App> create_app(std::vector<std::string> args, SDL_Window* window);

// After the GUI toolkit has seen the event.
void handle_event(App& app, const SDL_Event& event);

// One frame's interface, between the toolkit's NewFrame and Render.
void update(App& app);

// What the frame is cleared to before the interface is drawn over it.
ScreenColour background_colour(const App& app);

}  // namespace tavimoro
