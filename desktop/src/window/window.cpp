#include "window/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/frame.h"
#include "app/finished.h"
#include "base/log.h"
#include "tavimoro/checks.h"
#include "platform/platform.h"
#include "window/cursors.h"
#include "window/fonts.h"
#include "window/gl_textures.h"
#include "window/input.h"

namespace tavimoro {
namespace {

// The toolkit needs a few frames after an input to settle (hover, then click, then the result).
constexpr int FRAMES_AFTER_EVENT = 3;

// Registered once; worker threads push it to make the loop run a frame.
Uint32 wake_event_type = static_cast<Uint32>(-1);

void wake_loop() {
  if (wake_event_type == static_cast<Uint32>(-1)) return;
  SDL_Event event{};
  event.type = wake_event_type;
  SDL_PushEvent(&event);  // safe from any thread; a full queue already means a frame is coming
}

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

void set_icon(SDL_Window* window, const IconImage& icon) {
  // SDL copies the pixels; the surface only borrows them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                                            icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// The interface's scale for a DPI, as the window geometry takes it.
float scale_for(std::optional<float> dpi) { return dpi && *dpi >= DEFAULT_DPI ? *dpi / DEFAULT_DPI : 1.0f; }

// Everything sized in pixels follows a new scale: the fonts, the style and the floating windows (see
// rescale_interface), the pointer, and the window itself unless it is maximized or the system has
// resized it already (Windows does, for a new DPI): `drawn` is its size at the last frame.
void rescale(WindowSystem& system, Fonts& fonts, std::unique_ptr<Cursors>& cursors, const WindowGeometry& geometry,
             float scale, SDL_Point drawn) {
  const float ratio = scale / fonts.scale;
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  rescale_interface(*ImGui::GetIO().Fonts, fonts, scale);
  ImGui_ImplOpenGL3_CreateFontsTexture();
  cursors = std::make_unique<Cursors>(scale);
  SDL_SetWindowMinimumSize(system.window, to_pixels(geometry.min_width, scale), to_pixels(geometry.min_height, scale));
  if ((SDL_GetWindowFlags(system.window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) == 0) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(system.window, &width, &height);
    const auto wanted = [ratio](int size) { return static_cast<int>(std::lround(size * ratio)); };
    const bool resized = std::abs(width - wanted(drawn.x)) <= 2 && std::abs(height - wanted(drawn.y)) <= 2;
    if (!resized) SDL_SetWindowSize(system.window, wanted(width), wanted(height));
  }
  log_info("display scale " + std::to_string(fonts.scale).substr(0, 4) + ": the interface follows");
}

void draw_frame(WindowSystem& system, AppState& state, Gui& gui, FrameInput& input, Cursors& cursors) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  input.time = ImGui::GetTime();
  input.today = today_utc();
  gui.repaint_after.reset();
  gui.grab_cursor = false;
  update(state, gui, input);
  ImGui::Render();
  cursors.show(gui.grab_cursor ? Cursors::Grab : ImGui::GetMouseCursor());
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(system.window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(system.window);
}

}  // namespace

std::expected<void, std::string> run_window(const WindowGeometry& geometry, const std::optional<IconImage>& icon,
                                            const std::vector<std::string>& args) {
  WindowSystem system;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return std::unexpected(sdl_error("no video device"));
  system.sdl = true;
  if (!platform::has_real_display()) return std::unexpected(std::string("no display to show the window on"));
  wake_event_type = SDL_RegisterEvents(1);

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
  system.window =
      SDL_CreateWindow("Tavimoro", x, y, to_pixels(geometry.width, scale), to_pixels(geometry.height, scale), flags);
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
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window layout is not remembered between runs
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the cursors below do it, open hand included
  Fonts fonts = add_fonts(*io.Fonts, scale);
  system.imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(system.window, system.gl);
  system.imgui_gl = ImGui_ImplOpenGL3_Init("#version 130");
  if (!system.imgui_sdl || !system.imgui_gl) return std::unexpected(std::string("could not start the GUI renderer"));

  // Declared after the window system, so textures, cursors and the platform's threads go first.
  GlTextureStore textures;
  auto cursors = std::make_unique<Cursors>(scale);
  const std::unique_ptr<platform::Platform> platform = platform::make_platform(wake_loop);
  Gui gui{*platform, textures, fonts, wake_loop, {}, false};
  AppState state = create_app(gui, args);

  const Uint32 window_id = SDL_GetWindowID(system.window);
  InputCollector collector;
  FrameInput input;
  int frames_to_draw = FRAMES_AFTER_EVENT;
  // In SDL ticks; 0 when only input starts the next frame.
  Uint64 next_frame_at = 0;
  bool open = true;
  float rescale_to = 0;  // the scale the window's display asks for; 0 until it is asked
  SDL_Point drawn_size{0, 0};
  while (open) {
    SDL_Event event;
    bool have_event = false;
    if (frames_to_draw > 0) {
      have_event = SDL_PollEvent(&event) != 0;
    } else if (next_frame_at != 0) {
      const Uint64 now = SDL_GetTicks64();
      const Uint64 wait = next_frame_at > now ? next_frame_at - now : 0;
      have_event = wait == 0 ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0;
    } else {
      have_event = SDL_WaitEvent(&event) != 0;
    }
    while (have_event) {
      const bool was_hovering = platform->files_hovering();
      platform->observe_event(event);
      if (!collector.take(event, input)) ImGui_ImplSDL2_ProcessEvent(&event);
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                     event.window.windowID == window_id)) {
        open = false;
      }
      // Another monitor, or the system's scale changed: Windows resizes the window for a new DPI.
      if (event.type == SDL_WINDOWEVENT && event.window.windowID == window_id &&
          (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        rescale_to = scale_for(platform::window_dpi(system.window));
      }
      // Raw window-system events arrive for everything the X server says; only input needs frames.
      if (event.type != SDL_SYSWMEVENT || platform->files_hovering() || was_hovering) {
        frames_to_draw = FRAMES_AFTER_EVENT;
      }
      have_event = SDL_PollEvent(&event) != 0;
    }
    if (!open) break;
    if (rescale_to > 0 && std::abs(rescale_to - fonts.scale) > 0.01f) {
      rescale(system, fonts, cursors, geometry, rescale_to, drawn_size);
      frames_to_draw = FRAMES_AFTER_EVENT;
    }
    rescale_to = 0;
    if (frames_to_draw == 0 && next_frame_at != 0 && SDL_GetTicks64() < next_frame_at) continue;
    draw_frame(system, state, gui, input, *cursors);
    SDL_GetWindowSize(system.window, &drawn_size.x, &drawn_size.y);
    input.drops.clear();
    input.shortcuts.clear();
    if (frames_to_draw > 0) --frames_to_draw;
    if (gui.repaint_after) {
      // As after input: the toolkit lays some things out from the frame before (a new scroll area's bar).
      if (*gui.repaint_after <= 0) frames_to_draw = std::max(frames_to_draw, FRAMES_AFTER_EVENT);
      next_frame_at = SDL_GetTicks64() + static_cast<Uint64>(std::ceil(*gui.repaint_after * 1000));
    } else {
      next_frame_at = 0;
    }
  }
  return {};
}

}  // namespace tavimoro
