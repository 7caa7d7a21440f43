// Start-up, the window and wind-down of the desktop application.
#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/crash.h"
#include "app/icon_image.h"
#include "base/data_dir.h"
#include "base/log.h"
#include "embedded.h"
#include "platform/platform.h"
#include "tavimoro/version.h"
#include "window/window.h"
#include "window/window_geometry.h"

namespace {

// SDL's own records go to the log file like the program's; below info they are never written.
void SDLCALL forward_sdl_log(void*, int, SDL_LogPriority priority, const char* message) {
  using namespace tavimoro;
  if (message == nullptr) return;
  if (priority >= SDL_LOG_PRIORITY_ERROR) {
    log_error(message);
  } else if (priority == SDL_LOG_PRIORITY_WARN) {
    log_warn(message);
  } else if (priority == SDL_LOG_PRIORITY_INFO) {
    log_info(message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavimoro;
  // A fatal signal has the program started again only to show the apology.
  if (show_crash_report_if_asked()) return 0;
  const std::filesystem::path log_file = log_path();
  // A log folder that fails to appear is normally only a log that fails to open. In the temporary
  // folder, which others share, one that is not the user's own private folder is not touched at all.
  const bool shared = locate_data_dir().in_temporary_folder;
  if (create_data_folder(log_file.parent_path().filename()) || !shared) {
    rotate_log(log_file);
    install_file_logger(log_file, shared ? platform::Links::Refuse : platform::Links::Follow);
  } else {
    install_file_logger({});
  }
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
  SDL_LogSetOutputFunction(forward_sdl_log, nullptr);
  log_info("Tavimoro " + std::string(VERSION) + " starting");
  install_panic_handler();

  const std::optional<IconImage> icon = decode_icon(embedded::window_icon());
  platform::prepare_window_system();
  const platform::Screen screen = platform::primary_screen();
  std::optional<WorkArea> work_area;
  if (screen.work_area) {
    work_area =
        WorkArea{screen.work_area->left, screen.work_area->top, screen.work_area->right, screen.work_area->bottom};
  }
  const WindowGeometry geometry = choose_window_geometry(work_area, screen.dpi.value_or(DEFAULT_DPI));
  if (!geometry.log_text.empty()) log_info(geometry.log_text);

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto result = run_window(geometry, icon, args); !result) {
    crash_report("window system error: " + result.error());
  }
  log_info("Tavimoro closed");
  flush_log();
  return 0;
}
