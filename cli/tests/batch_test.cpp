/*
 * Drives run_batch with hooks that record what they are given, then checks report order, the cap
 * on parallel work and the progress counts. A second group takes and drops MemoryBudget leases and
 * watches which requests are granted. The process hook counts in atomics because it may run on
 * several threads, while emit and progress write plain variables and so rely on run_batch not
 * overlapping those calls.
 */
#include "batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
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
      // Raises the maximum without a lock. A failed exchange reloads seen, so with now at 3 and
      // another thread having just stored 4, the loop ends and 4 stays.
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      // Later photos often finish first.
      std::mt19937 random(static_cast<unsigned>(index));
      // Seeding by index gives each photo the same delay in every run, from 0 to 2999
      // microseconds.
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
    // How far the jobs overlap is up to the scheduler, so only one running job can be demanded.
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
  // The counter carries over from the first run, so 2 means the empty batch emitted nothing.
  EXPECT_EQ(emitted, 2u);
}

TEST(MemoryBudget, APhotoWaitsForRoomAndOneLargerThanTheBudgetRunsAlone) {
  MemoryBudget budget(100);
  {
    // An empty optional is a refusal, and reset() gives the bytes back at a chosen moment.
    std::optional<MemoryBudget::Lease> first = budget.try_reserve(60);
    ASSERT_TRUE(first);
    EXPECT_FALSE(budget.try_reserve(60)) << "60 + 60 bytes in a budget of 100";
    std::optional<MemoryBudget::Lease> small = budget.try_reserve(40);
    EXPECT_TRUE(small) << "60 + 40 fit exactly";
    small.reset();
    first.reset();
    std::optional<MemoryBudget::Lease> second = budget.try_reserve(60);
    ASSERT_TRUE(second);
    EXPECT_EQ(budget.held(), 60u);

    EXPECT_FALSE(budget.try_reserve(250)) << "more than the budget waits until nothing else is held";
    second.reset();
    std::optional<MemoryBudget::Lease> big = budget.try_reserve(250);
    ASSERT_TRUE(big);
    EXPECT_FALSE(budget.try_reserve(1)) << "nothing joins a photo that already takes more than the budget";
    big.reset();
    EXPECT_TRUE(budget.try_reserve(1));
  }
  EXPECT_EQ(budget.held(), 0u);
}

// A photo that waits goes on when another gives its room back; the join waits for that, however slow
// the machine, so no clock is needed.
TEST(MemoryBudget, AWaitingPhotoGoesOnWhenRoomIsGivenBack) {
  MemoryBudget budget(100);
  std::optional<MemoryBudget::Lease> first = budget.try_reserve(70);
  ASSERT_TRUE(first);
  std::atomic<std::uint64_t> held_when_granted{0};
  std::thread waiting([&] {
    // 70 + 70 exceeds 100, so this blocks while first is held. If the thread starts after the
    // reset it is granted at once, and held() reads 70 either way.
    MemoryBudget::Lease lease = budget.reserve(70);
    held_when_granted = budget.held();
  });
  first.reset();
  waiting.join();
  EXPECT_EQ(held_when_granted.load(), 70u) << "granted only once the first photo had given its bytes back";
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace tavimoro::cli
