#pragma once
// The one interface that knows which operating system runs the program; platform_linux.cpp (and the
// Windows counterpart) implement it. Nothing else asks the system about itself.
#include <optional>
#include <string_view>

#include "i18n/lang.h"
#include "window_geometry.h"

namespace tavimoro::platform {

// The application's name and id for the window system (and, where needed, DPI awareness). Call once,
// before the first window-system call.
void prepare_window_system();

// Whether the started video subsystem shows windows to anyone. Without a display SDL falls back to an
// offscreen driver, whose window nobody would see; that counts only when SDL_VIDEODRIVER asks for it.
bool has_real_display();

// The user's interface language as the system reports it; En for one we do not speak or none at all.
Lang os_language();

struct Screen {
  std::optional<WorkArea> work_area;  // none when it cannot be read
  float dpi = DEFAULT_DPI;            // DEFAULT_DPI when the system does not say
};

// The primary monitor.
Screen primary_screen();

// A native message box with no owner window, a warning icon and one OK button; blocks until it is
// dismissed. Returns false at once when no box can be shown.
bool show_warning(std::string_view caption, std::string_view text);

// Frees what the calls above keep per thread; for the end of a thread other than the main one.
void end_thread();

}  // namespace tavimoro::platform
