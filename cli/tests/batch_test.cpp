#include "batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace tavimoro::cli {
namespace {

TEST(Batch, ReportsComeInArgumentOrderWithAtMostJobsAtOnce) {
  for (const unsigned jobs : {1u, 3u, 8u}) {
    constexpr std::size_t COUNT = 40;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::size_t> emitted;
    std::size_t last_finished = 0;
    BatchHooks hooks;
    hooks.process = [&](std::size_t index) {
      const int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      // Later photos often finish first.
      std::mt19937 random(static_cast<unsigned>(index));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      --running;
      PhotoReport report;
      report.file = std::to_string(index);
      return report;
    };
    hooks.emit = [&](std::size_t index, const PhotoReport& report) {
      EXPECT_EQ(report.file, std::to_string(index));
      emitted.push_back(index);
    };
    hooks.progress = [&](std::size_t finished, std::size_t last_started) {
      EXPECT_GE(finished, last_finished);
      EXPECT_LT(last_started, COUNT);
      last_finished = finished;
    };
    run_batch(COUNT, jobs, hooks);

    ASSERT_EQ(emitted.size(), COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) EXPECT_EQ(emitted[i], i);
    EXPECT_LE(most.load(), static_cast<int>(jobs));
    EXPECT_GE(most.load(), 1);
    EXPECT_EQ(last_finished, COUNT);
  }
}

TEST(Batch, MoreJobsThanPhotosAndNoPhotos) {
  std::size_t emitted = 0;
  BatchHooks hooks;
  hooks.process = [](std::size_t) { return PhotoReport{}; };
  hooks.emit = [&](std::size_t, const PhotoReport&) { ++emitted; };
  run_batch(2, 64, hooks);
  EXPECT_EQ(emitted, 2u);
  run_batch(0, 4, hooks);
  EXPECT_EQ(emitted, 2u);
}

}  // namespace
}  // namespace tavimoro::cli
