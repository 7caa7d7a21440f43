#pragma once
// The one interface that knows which operating system runs the program; platform_linux.cpp (and the
// Windows counterpart) implement it. Nothing else asks the system about itself.
//
// Two halves: free functions for start-up and the crash path, which run before (or without) a window,
// and the Platform services that the running application uses, behind an interface so that the frame
// logic can be driven by a fake in tests.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/lang.h"

union SDL_Event;
struct SDL_Window;

namespace tavimoro::platform {

// ---- start-up and crash path ----

// The application's name and id for the window system (and, where needed, DPI awareness). Call once,
// before the first window-system call.
void prepare_window_system();

// Whether the started video subsystem shows windows to anyone. Without a display SDL falls back to an
// offscreen driver, whose window nobody would see; that counts only when SDL_VIDEODRIVER asks for it.
bool has_real_display();

// The user's interface language as the system reports it; En for one we do not speak or none at all.
Lang os_language();

// Physical pixels; right and bottom are exclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct Screen {
  std::optional<ScreenRect> work_area;  // the screen minus the task bar; none when it cannot be read
  std::optional<float> dpi;             // none when the system does not say
};

// The primary monitor. Its DPI is what sets the interface's scale: on Windows the system's; on X11 the
// desktop's scale (GDK_SCALE, GDK_DPI_SCALE), else the Xft.dpi resource, else what SDL or the X server
// report for the screen.
Screen primary_screen();

// The DPI of the monitor the window is on now, by the same rules as primary_screen's; none when the
// system does not say. Cheap enough to ask at every change of the window's size or display.
std::optional<float> window_dpi(SDL_Window* window);

// What an X11 desktop says about its DPI, as read from the environment, the resource database and the
// server; the choice among them is x11_dpi's.
struct X11DpiHints {
  const char* gdk_scale = nullptr;      // GDK_SCALE: whole multiples of 96 DPI
  const char* gdk_dpi_scale = nullptr;  // GDK_DPI_SCALE: a factor for the text
  std::optional<std::string> xft_dpi;   // the Xft.dpi resource's value
  std::optional<float> sdl_dpi;         // SDL's horizontal DPI of the display
  std::optional<float> screen_dpi;      // the X screen's pixels per inch (Xvfb -dpi sets it)
};
std::optional<float> x11_dpi(const X11DpiHints& hints);

// A native message box with no owner window, a warning icon and one OK button; blocks until it is
// dismissed. Returns false at once when no box can be shown.
bool show_warning(std::string_view caption, std::string_view text);

// Frees what the calls above keep per thread; for the end of a thread other than the main one.
void end_thread();

// For a process that is dying of a fatal signal, whose heap and locks can no longer be trusted: starts
// this program again, marked as the crash report's process, and waits until it has ended. The new
// process inherits the environment, so it finds the same language and log file. Uses only calls that
// are safe in a signal handler; returns at once when no process can be started.
void run_crash_report_process() noexcept;

// Whether this process was started by run_crash_report_process. Takes the mark away, so that anything
// it starts in turn is an ordinary process.
bool started_as_crash_report();

// ---- services of the running application (frame-loop thread only) ----

// One file-type filter of a file dialog: its name and extensions without the dot ("jpg").
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The native open dialog, modal; none when the user cancels or no dialog can be shown.
  virtual std::optional<std::filesystem::path> open_file_dialog(
      std::string_view title, const FileFilter& filter, const std::optional<std::filesystem::path>& start_dir) = 0;

  // The native save dialog, modal, proposing `file_name`. It asks before replacing an existing file and
  // appends the filter's first extension to a name typed without one.
  virtual std::optional<std::filesystem::path> save_file_dialog(
      std::string_view title, std::string_view file_name, const FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) = 0;

  // Hands a web or mailto address to the user's default program; does not wait, reports nothing.
  virtual void open_address(std::string_view address) = 0;

  // Shows a folder in the desktop's file manager; does not wait, reports nothing. Nothing happens where
  // there is none (or for a path that is not a folder).
  virtual void show_folder(const std::filesystem::path& folder) { (void)folder; }

  // The desktop's look preference as last heard: true dark, false light, none when it has not said.
  // Never blocks; a change wakes the event loop.
  virtual std::optional<bool> prefers_dark() = 0;

  // Sees every window-system event before the GUI toolkit does.
  virtual void observe_event(const SDL_Event& event) = 0;

  // Whether something is being dragged over the window right now.
  virtual bool files_hovering() const = 0;
};

// The platform of this build for the window that SDL has open; `wake` pushes an event into the loop
// from any thread.
std::unique_ptr<Platform> make_platform(void (*wake)());

}  // namespace tavimoro::platform
