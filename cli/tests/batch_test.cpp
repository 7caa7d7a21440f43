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

// Started on its own thread, a reservation that can be asked whether it has come through yet.
class Waiting {
 public:
  Waiting(MemoryBudget& budget, std::uint64_t bytes)
      : thread_([this, &budget, bytes] {
          MemoryBudget::Lease lease = budget.reserve(bytes);
          granted_ = true;
          while (!let_go_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {}
  ~Waiting() { let_go(); }
  // Nothing can prove a thread will never go on; 50 ms is long beyond what a free reservation takes.
  bool granted_soon() {
    for (int i = 0; i < 50 && !granted_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return granted_;
  }
  void let_go() {
    let_go_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> granted_{false};
  std::atomic<bool> let_go_{false};
  std::thread thread_;
};

TEST(MemoryBudget, APhotoWaitsForRoomAndOneLargerThanTheBudgetRunsAlone) {
  MemoryBudget budget(100);
  {
    MemoryBudget::Lease first = budget.reserve(60);
    Waiting second(budget, 60);
    EXPECT_FALSE(second.granted_soon()) << "60 + 60 bytes in a budget of 100";
    Waiting small(budget, 40);
    EXPECT_TRUE(small.granted_soon()) << "60 + 40 fit exactly";
    small.let_go();
    first.release();
    EXPECT_TRUE(second.granted_soon());
    EXPECT_EQ(budget.held(), 60u);

    Waiting big(budget, 250);
    EXPECT_FALSE(big.granted_soon()) << "more than the budget waits until nothing else is held";
    second.let_go();
    EXPECT_TRUE(big.granted_soon());
    Waiting tiny(budget, 1);
    EXPECT_FALSE(tiny.granted_soon()) << "nothing joins a photo that already takes more than the budget";
    big.let_go();
    EXPECT_TRUE(tiny.granted_soon());
  }
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace tavimoro::cli
