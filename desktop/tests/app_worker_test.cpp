// The photo worker on its own: the file rules, the failure table, the display copy and the one job at
// a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/worker.h"
#include "base/log.h"
#include "i18n/translations.h"
#include "posix_compat.h"
#include "../../core/tests/scoped_env.h"
#include "tavimoro/file_names.h"
#include "tavimoro/jpeg.h"
#include "tavimoro/utf8.h"

namespace tavimoro {
namespace {

// Each test gets a fresh folder under /tmp with the program's log inside it, so it can compare the
// log text with nothing left over from other tests. TearDown takes the logger off the file before
// the folder is deleted.
class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name back into its argument, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/tavimoro-worker-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    log_file = folder / "test.log";
    install_file_logger(log_file);
  }
  void TearDown() override {
    install_file_logger({});
    std::filesystem::remove_all(folder);
  }

  // Runs one job and waits for its message. The future is taken before the job is moved, because
  // the promise moves along with it. A job that ends without answering makes get() throw instead
  // of hanging.
  PhotoMessage run(const std::filesystem::path& path, Lang lang = Lang::En, float scale = 1) {
    PhotoJob job{path, lang, photo_stem(path), {}, [this] { ++repaints; }, scale};
    auto reply = job.reply.get_future();
    run_photo_job(std::move(job));
    return reply.get();
  }

  std::string log_text() const {
    std::ifstream in(log_file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // A ready photo gives "(ready)", so a comparison with an expected failure text fails legibly,
  // and the result can be streamed into any assertion message.
  static std::string failure(const PhotoMessage& message) {
    const auto* failed = std::get_if<PhotoFailed>(&message.result);
    return failed ? failed->text : "(ready)";
  }

  std::filesystem::path folder;
  std::filesystem::path log_file;
  int repaints = 0;
};

// The pixel values wrap at 256 (byte 37 becomes 259 - 256 = 3), which gives a varied picture. The
// temporary stream closes at the end of its statement, so the file is complete when the path is
// returned.
std::filesystem::path write_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
  RgbImage image(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7);
  const auto bytes = encode_jpeg(image, 85);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST_F(Worker, ReadsAFileOfExactlyEightyMebibytesAndRefusesOneByteMoreUnread) {
  const auto at_limit = folder / "limit.jpg";
  // 300x300 is large enough not to be refused as too small, so only the file size decides here.
  std::filesystem::resize_file(write_jpeg(at_limit, 300, 300), MAX_PHOTO_FILE_BYTES);  // a JPEG with a long tail
  const auto over = folder / "over.jpg";
  // Copied after the stretch, so the refused file differs from the accepted one by just its extra
  // byte.
  std::filesystem::copy_file(at_limit, over);
  std::filesystem::resize_file(over, MAX_PHOTO_FILE_BYTES + 1);

  EXPECT_EQ(failure(run(over)), tr(Lang::En, TextKey::PhotoTooLarge));
  // Has to be checked before the second run, which logs a line for the photo it loads.
  EXPECT_EQ(log_text(), "") << "refused before reading, nothing logged";
  const PhotoMessage read = run(at_limit);
  EXPECT_TRUE(std::holds_alternative<PhotoReady>(read.result)) << failure(read);
  // One repaint for each run: a refusal must wake the window as well, or its text would not be
  // shown.
  EXPECT_EQ(repaints, 2);
}

TEST_F(Worker, FailureTableGivesTheRightTextAndLogLine) {
  RgbImage tiny(150, 150);
  const auto tiny_bytes = encode_jpeg(tiny, 90);
  std::ofstream(folder / "tiny.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(tiny_bytes.data()), static_cast<std::streamsize>(tiny_bytes.size()));
  std::ofstream(folder / "notes.txt") << "not a photo";
  std::filesystem::create_directory(folder / "a folder.jpg");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
#endif

  struct Case {
    // The file to open inside the test folder; "missing.jpg" is deliberately not created above.
    const char* name;
    std::string text;
    const char* log;  // the line's start after the level, or "" for none
  };
  const Case cases[] = {
      {"missing.jpg", testing::missing_file_text(), ""},
      {"tiny.jpg", std::string(tr(Lang::De, TextKey::PhotoTooSmall)), "WARN  load failed: photo too small (150x150)"},
      {"notes.txt", std::string(tr(Lang::De, TextKey::NotAPhoto)), "WARN  load failed: not a readable photo"},
      // Neither a folder nor a pipe may hold the worker: a pipe's reader would wait for a writer forever.
      {"a folder.jpg", std::string(tr(Lang::De, TextKey::NotAPhoto)), "WARN  read failed: not a regular file"},
#ifndef _WIN32  // Windows has no FIFOs among its files
      {"pipe.jpg", std::string(tr(Lang::De, TextKey::NotAPhoto)), "WARN  read failed: not a regular file"},
#endif
  };
  for (const Case& c : cases) {
    // The folder and the pipe expect the same log line, so without emptying the log the pipe's row
    // could pass on the line the folder left behind.
    std::filesystem::resize_file(log_file, 0);
    // Run in German, while the other tests use English, so a text that ignored the job's language
    // would show.
    EXPECT_EQ(failure(run(folder / c.name, Lang::De)), c.text) << c.name;
    const std::string log = log_text();
    if (*c.log == '\0') {
      EXPECT_EQ(log, "") << c.name;
    } else {
      // Searched for and not compared whole, since a timestamp stands in front of the level.
      EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
    }
  }
}

TEST_F(Worker, ReadyMessageCarriesThePhotoItsDisplayCopyAndFaceCount) {
  const auto path = write_jpeg(folder / "IMG_1234.JPG", 4000, 3000);
  const PhotoMessage message = run(path);
  const auto* ready = std::get_if<PhotoReady>(&message.result);
  ASSERT_NE(ready, nullptr) << failure(message);
  EXPECT_EQ(ready->stem, "IMG_1234");
  EXPECT_EQ(ready->photo.image.width, 4000u);
  // The longest side goes from 4000 to 1600, a factor of 0.4, so the height becomes 3000 * 0.4 =
  // 1200. The photo itself keeps its full size.
  EXPECT_EQ(ready->display.width, 1600u);
  EXPECT_EQ(ready->display.height, 1200u);
  EXPECT_EQ(ready->face_count, 0u);
  EXPECT_NE(log_text().find("INFO  photo 4000x3000, faces found: 0\n"), std::string::npos) << log_text();

  // Opened at 200 %, the copy is twice as large, so that the same view on screen is not enlarged.
  const PhotoMessage doubled = run(path, Lang::En, 2);
  const auto* sharp = std::get_if<PhotoReady>(&doubled.result);
  ASSERT_NE(sharp, nullptr) << failure(doubled);
  // Scale 2 raises the limit to 3200: a factor of 0.8, and 3000 * 0.8 = 2400.
  EXPECT_EQ(sharp->display.width, 3200u);
  EXPECT_EQ(sharp->display.height, 2400u);
}

TEST_F(Worker, AStoppedJobSendsNothingAndAsksForNoFrame) {
  const auto path = write_jpeg(folder / "big.jpg", 4000, 3000);
  std::stop_source stop;
  // Requested before the job starts, so the outcome does not depend on timing.
  stop.request_stop();
  PhotoJob job{path, Lang::En, photo_stem(path), {}, [this] { ++repaints; }};
  auto reply = job.reply.get_future();
  run_photo_job(std::move(job), stop.get_token());
  // The job took the promise with it; destroying it unset makes get() throw a broken promise.
  EXPECT_THROW(reply.get(), std::future_error) << "the promise goes unkept";
  EXPECT_EQ(repaints, 0);
  EXPECT_EQ(log_text().find("faces found"), std::string::npos) << log_text();
}

// Quick opens through the real job: whatever became of the older ones, the newest one's photo arrives.
TEST_F(Worker, TheNewestOfFiveQuickOpensArrives) {
  // Declared outside the block so that the futures outlive the PhotoJobs and can be examined after
  // it has closed.
  std::vector<std::future<PhotoMessage>> replies;
  {
    PhotoJobs jobs;
    for (int i = 1; i <= 5; ++i) {
      const auto path = write_jpeg(folder / ("photo" + std::to_string(i) + ".jpg"), 3000, 2000);
      PhotoJob job{path, Lang::En, photo_stem(path), {}, {}};
      replies.push_back(job.reply.get_future());
      jobs.start(std::move(job));
    }
    const PhotoMessage last = replies.back().get();
    const auto* ready = std::get_if<PhotoReady>(&last.result);
    ASSERT_NE(ready, nullptr) << failure(last);
    EXPECT_EQ(ready->stem, "photo5");
  }
  // Each older one was stopped (its promise unkept) or had already sent its message.
  replies.pop_back();
  // A broken promise counts as ready too, so a zero wait suffices for both outcomes. The newest
  // future had to go first: get() used it up, and waiting on it again would be undefined.
  for (auto& reply : replies) EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

// The scheduling alone, with a job body that runs until it is stopped or let go.
TEST(PhotoJobs, OneJobAtATimeTheNewestRunsAndClosingStopsAndJoins) {
  // Guards the counters and lists below. They are declared before the PhotoJobs because the job
  // body refers to them until closing has joined it.
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most_at_once = 0;
  bool let_go = false;
  std::vector<std::string> began;
  std::vector<std::string> stopped;
  const auto body = [&](PhotoJob job, std::stop_token stop) {
    // The condition variable does not notice a stop by itself, so this callback wakes it. It is
    // registered before the lock is taken: if the stop has already been requested, it runs at once
    // on this thread and would deadlock on a mutex already held. On return the lock is released
    // first, so a callback still waiting for it can finish.
    std::stop_callback wake(stop, [&] {
      std::lock_guard lock(mutex);
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    most_at_once = std::max(most_at_once, ++running);
    began.push_back(job.stem);
    changed.notify_all();
    changed.wait(lock, [&] { return stop.stop_requested() || let_go; });
    --running;
    changed.notify_all();
    // Stopping wins over being let go. Returning here drops the job with its promise unset, which
    // its future sees as an exception.
    if (stop.stop_requested()) {
      stopped.push_back(job.stem);
      return;
    }
    job.reply.set_value(PhotoMessage{PhotoFailed{job.stem}});
  };
  std::vector<std::future<PhotoMessage>> replies;
  const auto start = [&](PhotoJobs& jobs, std::string stem) {
    PhotoJob job{"photo.jpg", Lang::En, std::move(stem), {}, {}};
    replies.push_back(job.reply.get_future());
    jobs.start(std::move(job));
  };
  {
    PhotoJobs jobs(body);
    for (int i = 1; i <= 5; ++i) start(jobs, std::to_string(i));
    {
      std::unique_lock lock(mutex);
      // Older jobs may never begin, so the wait is for the newest one and not for a number of
      // starts.
      changed.wait(lock, [&] { return !began.empty() && began.back() == "5"; });
      EXPECT_EQ(running, 1);
      // Set only once job 5 is running; earlier, an older job could have ended by answering
      // instead of being stopped.
      let_go = true;
      changed.notify_all();
    }
    // The lock is free again by now, which job 5 needs to leave its wait and answer.
    EXPECT_EQ(std::get<PhotoFailed>(replies.back().get().result).text, "5");
    // The older ones were stopped before they began or while they ran, and sent nothing.
    for (std::size_t i = 0; i + 1 < replies.size(); ++i) EXPECT_THROW(replies[i].get(), std::future_error) << i + 1;

    // A job still running when its owner goes is stopped and waited for.
    {
      std::lock_guard lock(mutex);
      // Makes job 6 block until it is stopped.
      let_go = false;
    }
    start(jobs, "6");
    std::unique_lock lock(mutex);
    // Without this wait, closing could stop job 6 before it began, and it would be missing from
    // the stopped list. At the end of the block the lock goes before the PhotoJobs, leaving the
    // mutex free for the job that closing waits for.
    changed.wait(lock, [&] { return began.back() == "6"; });
  }
  EXPECT_EQ(running, 0) << "closing waited for the job";
  EXPECT_EQ(most_at_once, 1) << "never two jobs at once";
  EXPECT_EQ(stopped.back(), "6");
  EXPECT_EQ(std::count(began.begin(), began.end(), "5"), 1);
  EXPECT_THROW(replies.back().get(), std::future_error);
}

TEST(DisplayCopy, LongestSideAtMostSixteenHundredTimesTheScaleOtherwiseExact) {
  struct Case {
    std::uint32_t width, height;
    float scale;
    std::uint32_t display_width, display_height;
  };
  // Fractions are cut: 3000 * 1600 / 4001 = 1199.8 gives 1199. Smaller photos are not enlarged,
  // and a scale below 1 counts as 1, so 3000x2000 at 0.5 still gives 1600x1066.
  const Case cases[] = {{4000, 3000, 1, 1600, 1200},    {1600, 900, 1, 1600, 900},   {900, 1600, 1, 900, 1600},
                        {3000, 4001, 1, 1199, 1600},    {200, 200, 1, 200, 200},     {4000, 3000, 1.25f, 2000, 1500},
                        {4000, 3000, 1.5f, 2400, 1800}, {4000, 3000, 2, 3200, 2400}, {3000, 2000, 2, 3000, 2000},
                        {3000, 2000, 0.5f, 1600, 1066}};
  for (const Case& c : cases) {
    RgbImage photo(c.width, c.height);
    photo.pixels.assign(photo.pixels.size(), 77);
    const RgbImage copy = display_copy(photo, display_max_side(c.scale));
    EXPECT_EQ(copy.width, c.display_width) << c.width << "x" << c.height << " at " << c.scale;
    EXPECT_EQ(copy.height, c.display_height) << c.width << "x" << c.height << " at " << c.scale;
    // Shrinking a photo of one value must give that value back; the middle byte is taken as a
    // sample.
    EXPECT_EQ(copy.pixels[copy.pixels.size() / 2], 77);
  }
  // No copy beyond what a texture holds, whatever scale is reported.
  EXPECT_EQ(display_max_side(10), 6400u);
  // Not a number falls back to the limit for scale 1.
  EXPECT_EQ(display_max_side(std::numeric_limits<float>::quiet_NaN()), DISPLAY_MAX_SIDE);
}

TEST(DisplayCopy, SameBytesWhateverTheNumberOfWorkers) {
  RgbImage photo(2500, 1903);
  // i * 7 alone repeats every 256 bytes; the second term adds one every 4099 bytes, so that
  // misplaced rows are more likely to show.
  for (std::size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
  Workers one(1);
  // The copy made by a single worker is the reference for the others.
  const RgbImage reference = display_copy(photo, DISPLAY_MAX_SIDE, one);
  ASSERT_EQ(reference.width, 1600u);
  for (unsigned count : {2u, 3u, 5u}) {
    Workers workers(count);
    EXPECT_EQ(display_copy(photo, DISPLAY_MAX_SIDE, workers).pixels, reference.pixels) << count << " workers";
  }
}

}  // namespace
}  // namespace tavimoro
