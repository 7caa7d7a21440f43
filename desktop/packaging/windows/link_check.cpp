// Links the Windows-side sources into a program against MinGW-w64's Windows import libraries, so that
// every system function they call is known to exist there. SDL has no Windows build on a Debian
// system, so the few SDL functions they use are stood in for here. The program is never run.
// Our own main: SDL would rename it for its WinMain otherwise.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/data_dir.h"
#include "platform/platform.h"
#include "tavimoro/durable_write.h"

extern "C" {
SDL_bool SDLCALL SDL_SetHint(const char*, const char*) { return SDL_FALSE; }
const char* SDLCALL SDL_GetCurrentVideoDriver(void) { return nullptr; }
char* SDLCALL SDL_getenv(const char*) { return nullptr; }
SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window*, SDL_SysWMinfo*) { return SDL_FALSE; }
Uint32 SDLCALL SDL_GetWindowID(SDL_Window*) { return 0; }
char* SDLCALL SDL_strdup(const char* text) { return ::_strdup(text); }
void SDLCALL SDL_free(void* memory) { std::free(memory); }
int SDLCALL SDL_PushEvent(SDL_Event*) { return 0; }
Uint32 SDLCALL SDL_GetTicks(void) { return 0; }
SDL_Window* SDLCALL SDL_GL_GetCurrentWindow(void) { return nullptr; }
Uint8 SDLCALL SDL_EventState(Uint32, int) { return 0; }
void SDLCALL SDL_TLSCleanup(void) {}
}

namespace {
void wake() {}
}  // namespace

int main() {
  using namespace tavimoro;
  platform::prepare_window_system();
  const bool shown = platform::has_real_display() && platform::show_warning("Tavimoro", "");
  const platform::Screen screen = platform::primary_screen();
  const auto service = platform::make_platform(wake);
  service->open_address("");
  const std::uint8_t byte = 0;
  const auto written = write_file_durably(data_dir() / "x", {&byte, 1});
  platform::end_thread();
  return shown || screen.dpi || !written || platform::os_language() == Lang::De ? 1 : 0;
}
