// Start-up, the event loop and wind-down of the desktop application.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cmath>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/window_icon.h"
#include "crash.h"
#include "embedded.h"
#include "log.h"
#include "platform/platform.h"
#include "window_geometry.h"

namespace tavimoro {
namespace {

// ImGui needs a few frames after an input to settle (hover, then click, then the result).
constexpr int FRAMES_AFTER_EVENT = 3;
// Swap intervals do not throttle everywhere (not under Xvfb), so an idle window waits for events; the
// timeout still gives the application a frame now and then for its own timers.
constexpr int IDLE_WAIT_MS = 250;

int to_pixels(float points, float scale) { return static_cast<int>(std::lround(points * scale)); }

// Everything SDL, GL and ImGui made, undone in reverse order however the loop ends.
struct WindowSystem {
  bool sdl = false;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool imgui = false;
  bool imgui_sdl = false;
  bool imgui_gl = false;

  ~WindowSystem() {
    if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    if (gl != nullptr) SDL_GL_DeleteContext(gl);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (sdl) SDL_Quit();
  }
};

std::string sdl_error(const char* fallback) {
  const char* text = SDL_GetError();
  return text != nullptr && *text != '\0' ? text : fallback;
}

// SDL's own records go to the log file like the program's; below info they are never written.
void SDLCALL forward_sdl_log(void*, int, SDL_LogPriority priority, const char* message) {
  if (message == nullptr) return;
  if (priority >= SDL_LOG_PRIORITY_ERROR) {
    log_error(message);
  } else if (priority == SDL_LOG_PRIORITY_WARN) {
    log_warn(message);
  } else if (priority == SDL_LOG_PRIORITY_INFO) {
    log_info(message);
  }
}

void set_icon(SDL_Window* window, const IconImage& icon) {
  // SDL copies the pixels; the surface only borrows them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                                            icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

void draw_frame(WindowSystem& system, App& app) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  update(app);
  ImGui::Render();
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(system.window, &width, &height);
  glViewport(0, 0, width, height);
  const ScreenColour colour = background_colour(app);
  glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(system.window);
}

// Returns when the window has been closed; an error is the window system's own text.
std::expected<void, std::string> run_event_loop(const WindowGeometry& geometry, const std::optional<IconImage>& icon,
                                                std::vector<std::string> args) {
  WindowSystem system;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return std::unexpected(sdl_error("no video device"));
  system.sdl = true;
  if (!platform::has_real_display()) return std::unexpected(std::string("no display to show the window on"));

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  const float scale = geometry.scale;
  const int x = geometry.position ? to_pixels(geometry.position->x, scale) : SDL_WINDOWPOS_CENTERED;
  const int y = geometry.position ? to_pixels(geometry.position->y, scale) : SDL_WINDOWPOS_CENTERED;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (geometry.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  system.window = SDL_CreateWindow("Tavimoro", x, y, to_pixels(geometry.width, scale),
                                   to_pixels(geometry.height, scale), flags);
  if (system.window == nullptr) return std::unexpected(sdl_error("could not create the window"));
  SDL_SetWindowMinimumSize(system.window, to_pixels(geometry.min_width, scale), to_pixels(geometry.min_height, scale));
  if (icon) set_icon(system.window, *icon);

  system.gl = SDL_GL_CreateContext(system.window);
  if (system.gl == nullptr) return std::unexpected(sdl_error("could not create the OpenGL context"));
  SDL_GL_MakeCurrent(system.window, system.gl);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  system.imgui = true;
  ImGui::GetIO().IniFilename = nullptr;  // window layout is not remembered between runs
  system.imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(system.window, system.gl);
  system.imgui_gl = ImGui_ImplOpenGL3_Init("#version 130");
  if (!system.imgui_sdl || !system.imgui_gl) return std::unexpected(std::string("could not start the GUI renderer"));

  std::unique_ptr<App> app = create_app(std::move(args), system.window);
  const Uint32 window_id = SDL_GetWindowID(system.window);
  int frames_to_draw = FRAMES_AFTER_EVENT;
  bool open = true;
  while (open) {
    SDL_Event event;
    bool have_event = frames_to_draw > 0 ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, IDLE_WAIT_MS) != 0;
    while (have_event) {
      ImGui_ImplSDL2_ProcessEvent(&event);
      handle_event(*app, event);
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                     event.window.windowID == window_id)) {
        open = false;
      }
      frames_to_draw = FRAMES_AFTER_EVENT;
      have_event = SDL_PollEvent(&event) != 0;
    }
    if (!open) break;
    draw_frame(system, *app);
    if (frames_to_draw > 0) --frames_to_draw;
  }
  app.reset();  // its textures go before the GL context
  return {};
}

}  // namespace
}  // namespace tavimoro

int main(int argc, char** argv) {
  using namespace tavimoro;
  const std::filesystem::path log_file = log_path();
  std::error_code ignored;
  std::filesystem::create_directories(log_file.parent_path(), ignored);
  rotate_log(log_file);
  install_file_logger(log_file);
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
  SDL_LogSetOutputFunction(forward_sdl_log, nullptr);
  log_info("Tavimoro 0.1.0 starting");
  install_panic_handler();

  const std::optional<IconImage> icon = decode_icon(embedded::window_icon());
  platform::prepare_window_system();
  const platform::Screen screen = platform::primary_screen();
  const WindowGeometry geometry = choose_window_geometry(screen.work_area, screen.dpi);
  if (!geometry.log_text.empty()) log_info(geometry.log_text);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto result = run_event_loop(geometry, icon, std::move(args)); !result) {
    crash_report("window system error: " + result.error());
  }
  log_info("Tavimoro closed");
  flush_log();
  return 0;
}
