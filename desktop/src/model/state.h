#pragma once
// The application state: one object, owned by the frame loop and touched only on its thread. Plain
// data, which the screens read; what changes it lives in app/ (step, finished, worker and actions).
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/textures.h"
#include "model/photo_message.h"
#include "i18n/lang.h"
#include "storage/settings.h"
#include "tavimoro/checks.h"
#include "tavimoro/geom.h"
#include "tavimoro/image.h"
#include "tavimoro/sheet.h"
#include "tavimoro/specs.h"
#include "tavimoro/workers.h"

namespace tavimoro {

inline constexpr double SPLASH_SECONDS = 0.6;
inline constexpr double STATUS_REPAINT = 0.25;
inline constexpr double POLL_REPAINT = 0.1;
inline constexpr double ERROR_SHOW_SECONDS = 7;
// A saved file's toast: long enough to read where it went and reach its "Show folder" button.
inline constexpr double SAVED_SHOW_SECONDS = 8;

// Which handle the pointer holds.
enum class DragTarget : std::uint8_t { None, Top, Chin };

// The toast.
struct StatusMessage {
  std::string text;
  double expires_at = 0;  // seconds on the input clock
  bool success = false;
  std::optional<std::filesystem::path> folder;  // a saved file's folder, which the toast offers to show
};

struct OpenPhoto {
  Texture texture;  // "photo": the display copy, longest side at most display_max_side(scale)
  std::string stem;
  std::optional<std::string> capture_date;
  std::shared_ptr<const RgbImage> image;  // the full upright photo; read-only once here
  std::uint32_t face_count = 0;
  HeadMarks marks;
  HeadMarks auto_marks;  // as face finding placed them
  float display_scale = 1;
  std::uint32_t serial = 0;  // counts the photos opened, so a screen can tell a new one from the last
};

// The magnifier shown while a handle is held: a small square of the full photo around the held dot,
// at LOUPE_ZOOM screen pixels per photo pixel. `left` and `top` are the square's corner in photo pixels.
inline constexpr float LOUPE_RADIUS = 64;  // points
inline constexpr float LOUPE_ZOOM = 2;
inline constexpr std::uint32_t LOUPE_SIDE = static_cast<std::uint32_t>(2 * LOUPE_RADIUS / LOUPE_ZOOM) + 2;
struct Loupe {
  Texture texture;
  std::int32_t left = 0;
  std::int32_t top = 0;
  bool shown = false;  // false once the handle is let go; the texture stays for the next drag
};

// The texture "result" that shows it is AppState::result_texture: it outlives a stale cache, so that
// every render after the first replaces it in place.
struct FinishedCache {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string key;
  std::vector<CheckFinding> findings;
  bool full_check = false;  // CHECK_DPI with checks; false for a drag preview
  float dpi = CHECK_DPI;    // the resolution of the render shown (shown_dpi)
};

class PhotoJobs;  // the running photo job (app/worker.h), which the state only holds

struct AppState {
  // Made and destroyed where the photo job's type is known: going, the state stops the job and waits.
  AppState();
  AppState(AppState&&) noexcept;
  AppState& operator=(AppState&&) noexcept;
  ~AppState();

  std::optional<OpenPhoto> photo;
  std::optional<FinishedCache> finished;
  Texture result_texture;
  Loupe loupe;
  std::uint32_t photos_opened = 0;
  // Threads that share the finished photo's renders with the frame loop while it waits for them;
  // started at the first render.
  std::unique_ptr<Workers> render_workers;
  std::optional<Texture> icon;
  std::optional<std::future<PhotoMessage>> pending;
  // The job behind `pending`; started at the first open, it stops and waits for its job when the
  // state goes with the window.
  std::unique_ptr<PhotoJobs> photo_jobs;
  Settings settings;
  std::optional<StatusMessage> status;
  const PhotoSpec* spec = &default_spec();
  std::uint64_t copies = DEFAULT_COPIES;
  double start_time = -1;
  bool show_tips = false;
  bool show_about = false;
  bool show_licenses = false;
  bool show_guides = true;
  DragTarget drag = DragTarget::None;
  std::optional<bool> applied_dark;
  float applied_scale = 0;  // the scale the toolkit's style was last sized for
  Theme theme = Theme::System;
  Lang lang = Lang::En;
  PaperSize paper = PaperSize::Photo4x6;
};

}  // namespace tavimoro
