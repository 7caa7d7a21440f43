#include "app/worker.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include "app/crash.h"
#include "base/log.h"
#include "i18n/photo_messages.h"
#include "model/state.h"
#include "tavimoro/face.h"
#include "tavimoro/photo_file.h"
#include "tavimoro/refine.h"
#include "tavimoro/resize.h"
#include "tavimoro/text.h"
#include "tavimoro/utf8.h"
#include "tavimoro/workers.h"

namespace tavimoro {
namespace {

// A few threads are enough: the copy is small next to the face search running beside it.
constexpr unsigned DISPLAY_COPY_THREADS = 4;

unsigned display_copy_threads() { return std::min(DISPLAY_COPY_THREADS, default_worker_count()); }

PhotoMessage failed(std::string text) { return PhotoMessage{PhotoFailed{std::move(text)}}; }

// The face box's rule, then the handles moved onto the hair's and the chin's edges where the photo
// shows them clearly: the box rule alone puts the top well above most heads and often at the photo's
// top edge, which asks for headroom the photo does not have.
FaceResult proposed_marks(const RgbImage& image, Workers& workers, const GrayImage& reduced) {
  const std::vector<FaceBox> faces = find_faces(image, workers, reduced);
  return FaceResult{refined_marks_for_faces(image, faces).marks, static_cast<std::uint32_t>(faces.size())};
}

// Nothing once `stop` asked for it.
std::optional<PhotoMessage> open_and_decode(const std::filesystem::path& path, Lang lang, std::string stem,
                                            std::uint32_t display_side, const std::stop_token& stop) {
  auto bytes = read_photo_file(path, MAX_PHOTO_FILE_BYTES);
  if (!bytes) {
    const PhotoFileError& error = bytes.error();
    if (error.kind == PhotoFileError::Kind::NotRegular) log_warn("read failed: not a regular file");
    if (error.kind == PhotoFileError::Kind::Failed) log_warn("read failed: " + error.os_text);
    return failed(photo_read_message(lang, error.kind, error.os_text));
  }

  if (stop.stop_requested()) return std::nullopt;

  Workers load_workers(0, stop);
  auto loaded = load_photo(*bytes, load_workers);
  if (stop.stop_requested()) return std::nullopt;
  if (!loaded) {
    log_warn("load failed: " + loaded.error().text());
    return failed(std::string(photo_load_message(lang, loaded.error())));
  }
  *bytes = {};  // the encoded file is not needed any more; the decoded photo is much larger

  // The display copy needs only the photo, so it is made while the face is searched for: two tasks
  // side by side, each spreading its own work over threads of its own.
  RgbImage display;
  FaceResult faces;
  Workers copy_workers(display_copy_threads(), stop);
  Workers face_workers(0, stop);
  Workers side_by_side(2);
  try {
    side_by_side.run(2, [&](std::size_t task, unsigned) {
      if (task == 0) {
        display = display_copy(loaded->image, display_side, copy_workers);
      } else {
        faces = proposed_marks(loaded->image, face_workers, loaded->face_gray);
      }
    });
  } catch (const WorkStopped&) {
    return std::nullopt;
  }
  if (stop.stop_requested()) return std::nullopt;
  log_info("photo " + std::to_string(loaded->image.width) + "x" + std::to_string(loaded->image.height) +
           ", faces found: " + std::to_string(faces.face_count));
  return PhotoMessage{
      PhotoReady{std::move(*loaded), std::move(display), std::move(stem), faces.marks, faces.face_count}};
}

}  // namespace

std::uint32_t display_max_side(float scale) {
  // A scale beyond any screen's (or not a number) is not a reason for a copy beyond any texture's size.
  if (!(scale > 1)) return DISPLAY_MAX_SIDE;
  return static_cast<std::uint32_t>(std::lround(static_cast<float>(DISPLAY_MAX_SIDE) * std::min(scale, 4.0f)));
}

RgbImage display_copy(const RgbImage& photo, std::uint32_t max_side) {
  Workers workers(display_copy_threads());
  return display_copy(photo, max_side, workers);
}

ImageSize display_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  const float f = std::min(static_cast<float>(max_side) / static_cast<float>(std::max(width, height)), 1.0f);
  if (f >= 1.0f) return {width, height};
  return {std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(f * static_cast<float>(width)))),
          std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(f * static_cast<float>(height))))};
}

RgbImage display_copy(const RgbImage& photo, std::uint32_t max_side, Workers& workers) {
  const ImageSize size = display_size(photo.width, photo.height, max_side);
  if (std::uint64_t{size.width} * size.height != std::uint64_t{photo.width} * photo.height) {
    return resize_triangle(photo, size.width, size.height, workers);
  }
  return photo;
}

void run_photo_job(PhotoJob job, std::stop_token stop) {
  std::optional<PhotoMessage> message =
      open_and_decode(job.path, job.lang, std::move(job.stem), display_max_side(job.scale), stop);
  if (!message) return;
  // Nobody may be listening any more (the window let go of this photo); then the message just goes.
  job.reply.set_value(std::move(*message));
  if (job.repaint) job.repaint();
}

PhotoJobs::PhotoJobs(Body body) : body_(std::move(body)) {}

PhotoJobs::~PhotoJobs() {
  stop_.request_stop();
  if (last_.joinable()) last_.join();
}

void PhotoJobs::start(PhotoJob job) {
  stop_.request_stop();
  std::stop_source stop;
  last_ =
      start_thread([body = body_, before = std::move(last_), job = std::move(job), token = stop.get_token()]() mutable {
        if (before.joinable()) before.join();
        if (!token.stop_requested()) body(std::move(job), token);
      });
  stop_ = std::move(stop);
}

// Here, where PhotoJobs is a complete type: the state's photo job is stopped and joined as it goes.
AppState::AppState() = default;
AppState::AppState(AppState&&) noexcept = default;
AppState& AppState::operator=(AppState&&) noexcept = default;
AppState::~AppState() = default;

}  // namespace tavimoro
