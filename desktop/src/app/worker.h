#pragma once
// The photo worker: one job at a time reads, decodes and searches the opened photo, makes the display
// copy and hands exactly one message back through a one-shot channel. A newer photo stops the job
// before it. It never touches the application state.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "i18n/lang.h"
#include "model/photo_message.h"
#include "tavimoro/geom.h"
#include "tavimoro/image.h"
#include "tavimoro/photo_file.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/workers.h"

namespace tavimoro {

// The display copy's longest side at 1x. It grows with the interface's scale, so that the photo filling
// a screen of that scale is not enlarged from a smaller copy: 3200 px at 2x, whose RGB copy of a 4:3
// photo holds 23 MB (5.8 MB at 1x) and its RGBA texture 31 MB.
inline constexpr std::uint32_t DISPLAY_MAX_SIDE = 1600;

// DISPLAY_MAX_SIDE x the scale (pixels per point), never below DISPLAY_MAX_SIDE nor above 4 times it.
std::uint32_t display_max_side(float scale);

struct PhotoJob {
  std::filesystem::path path;
  Lang lang = Lang::En;
  std::string stem;
  std::promise<PhotoMessage> reply;
  std::function<void()> repaint;  // callable from any thread
  float scale = 1;                // the interface's pixels per point when the job starts
};

// The display copy's size for a photo of this size.
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
ImageSize display_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

// Longest side at most `max_side`, through the shared triangle filter; an exact copy otherwise.
// The bytes are the same whatever the number of workers.
RgbImage display_copy(const RgbImage& photo, std::uint32_t max_side = DISPLAY_MAX_SIDE);
RgbImage display_copy(const RgbImage& photo, std::uint32_t max_side, Workers& workers);

// The worker thread's body: its outputs are the message, one repaint request and log lines. Once `stop`
// asks for it, the job ends at the next band of its work and sends nothing: nobody is listening.
void run_photo_job(PhotoJob job, std::stop_token stop = {});

// The one photo job that runs. Starting a job asks the one before to stop and begins once that has
// ended, so a quick succession of photos never decodes two at a time, and the newest one's message is
// the one sent. The frame loop never waits: the waiting happens on the new job's thread. Destruction
// stops the running job and waits for it, so that no job outlives the window.
class PhotoJobs {
 public:
  using Body = std::function<void(PhotoJob, std::stop_token)>;
  explicit PhotoJobs(Body body = run_photo_job);
  ~PhotoJobs();
  PhotoJobs(const PhotoJobs&) = delete;
  PhotoJobs& operator=(const PhotoJobs&) = delete;

  void start(PhotoJob job);

 private:
  Body body_;
  std::stop_source stop_;
  std::thread last_;  // each job's thread joins the one before, so this one stands for them all
};

}  // namespace tavimoro
