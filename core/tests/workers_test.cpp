#include "tavimoro/workers.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace tavimoro {
namespace {

TEST(Workers, RunsEveryTaskOnceWithASlotNoOtherTaskHolds) {
  for (const unsigned count : {1u, 2u, 5u}) {
    Workers workers(count);
    ASSERT_EQ(workers.size(), count);
    constexpr std::size_t TASKS = 500;
    std::vector<std::atomic<int>> runs(TASKS);
    std::vector<std::atomic<int>> holders(count);
    std::atomic<bool> shared_slot{false};
    std::atomic<unsigned> most_at_once{0};
    std::atomic<unsigned> now{0};
    for (int round = 0; round < 3; ++round) {
      workers.run(TASKS, [&](std::size_t index, unsigned slot) {
        ASSERT_LT(slot, count);
        if (holders[slot].fetch_add(1) != 0) shared_slot = true;
        const unsigned running = ++now;
        for (unsigned seen = most_at_once.load();
             running > seen && !most_at_once.compare_exchange_weak(seen, running);) {
        }
        ++runs[index];
        std::this_thread::yield();
        --now;
        holders[slot].fetch_sub(1);
      });
    }
    for (const auto& n : runs) EXPECT_EQ(n.load(), 3);
    EXPECT_FALSE(shared_slot.load());
    EXPECT_LE(most_at_once.load(), count);
  }
  EXPECT_GE(Workers().size(), 1u);
  EXPECT_LE(Workers().size(), MAX_WORKER_THREADS);
}

TEST(Workers, AnExceptionStopsTheRunAndReachesTheCaller) {
  Workers workers(3);
  std::atomic<int> ran{0};
  // Each task takes a millisecond, so the whole run would take a third of a second: far longer than the
  // moment between the throw and the stop, even on a loaded machine.
  EXPECT_THROW(workers.run(1'000,
                           [&](std::size_t index, unsigned) {
                             ++ran;
                             if (index == 5) throw std::runtime_error("task 5");
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }),
               std::runtime_error);
  EXPECT_LT(ran.load(), 1'000);
  // The workers stay usable.
  std::atomic<int> after{0};
  workers.run(100, [&](std::size_t, unsigned) { ++after; });
  EXPECT_EQ(after.load(), 100);
}

TEST(Workers, AStopRequestEndsTheWorkBetweenRuns) {
  for (const unsigned count : {1u, 3u}) {
    std::stop_source stop;
    Workers workers(count, stop.get_token());
    // The run in which the stop comes goes to its end: its tasks may depend on one another.
    std::atomic<int> ran{0};
    workers.run(100, [&](std::size_t index, unsigned) {
      if (index == 10) stop.request_stop();
      ++ran;
    });
    EXPECT_EQ(ran.load(), 100);
    std::atomic<int> later{0};
    EXPECT_THROW(workers.run(5, [&](std::size_t, unsigned) { ++later; }), WorkStopped);
    EXPECT_EQ(later.load(), 0) << count;
    EXPECT_EQ(workers.stop_token().stop_requested(), true);
  }
}

TEST(Workers, RowBandsCoverEveryRowOnceInBandsOfAtLeastEightRows) {
  struct Case {
    std::uint32_t rows;
    unsigned threads;
    std::uint32_t bands;
  };
  const Case cases[] = {{1000, 1, 1}, {1000, 3, 12}, {1000, 8, 32}, {7, 4, 1}, {20, 4, 2}, {1, 8, 1}, {0, 4, 1}};
  for (const Case& c : cases) {
    const Workers::RowBands bands(c.rows, c.threads);
    ASSERT_EQ(bands.count, c.bands) << c.rows << " rows on " << c.threads;
    EXPECT_EQ(bands.first(0), 0u);
    EXPECT_EQ(bands.first(bands.count), c.rows);
    for (std::size_t i = 0; i < bands.count; ++i) {
      const std::uint32_t size = bands.first(i + 1) - bands.first(i);
      if (bands.count > 1) {
        EXPECT_GE(size, Workers::RowBands::MIN_BAND_ROWS) << c.rows << " rows, band " << i;
      }
    }
  }
  // A run hands each band over once, with its own rows.
  Workers workers(3);
  std::vector<std::atomic<int>> seen(1000);
  workers.run_bands(workers.row_bands(1000), [&](std::size_t, std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t row = first; row < first + count; ++row) ++seen[row];
  });
  for (const auto& n : seen) EXPECT_EQ(n.load(), 1);
}

TEST(Workers, CallersFromSeveralThreadsTakeTurns) {
  Workers workers(4);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> total{0};
  {
    std::vector<std::jthread> callers;
    for (int c = 0; c < 4; ++c) {
      callers.emplace_back([&] {
        for (int round = 0; round < 20; ++round) {
          workers.run(8, [&](std::size_t index, unsigned) {
            // Each run has its own eight indices; two runs at once would show more than eight inside.
            if (++inside > 8) overlapped = true;
            ++total;
            --inside;
            (void)index;
          });
        }
      });
    }
  }
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(total.load(), 4 * 20 * 8);
}

#if defined(__linux__)
// A run pinned to fewer cores (taskset, a container's CPU set) gets that many workers by default, not
// one per core of the machine.
TEST(Workers, TheDefaultCountFollowsTheCoresTheProcessMayUse) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = usable_cpu_count();
  const unsigned workers = Workers().size();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(workers, 1u);
  EXPECT_EQ(usable_cpu_count(), static_cast<unsigned>(CPU_COUNT(&saved)));
}
#endif

}  // namespace
}  // namespace tavimoro
