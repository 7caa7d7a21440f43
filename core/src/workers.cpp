/*
 * Spreads numbered jobs over a fixed set of threads, with the calling thread working as slot 0.
 * run_erased publishes a run under mutex_ and raises generation_ to wake the helpers; then all of
 * them draw indexes from next_ until none are left. The call ends only after the last helper has
 * checked out through busy_, so no helper still uses the caller's context afterwards.
 */
#include "tavimoro/workers.h"

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <system_error>
#include <utility>

namespace tavimoro {

unsigned usable_cpu_count() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can hold fewer CPUs than the machine has. If the call fails, the general
  // count at the end is used.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int count = CPU_COUNT(&set); count > 0) return static_cast<unsigned>(count);
  }
#elif defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// With fewer rows than MIN_BAND_ROWS the quotient is 0 and the clamp lifts it to one band. The
// upper bound is at least 1 even for zero rows, because clamp needs low <= high.
Workers::RowBands::RowBands(std::uint32_t rows, unsigned threads)
    : rows(rows),
      count(threads <= 1 ? 1
                         : static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
                               std::min<std::uint64_t>(std::uint64_t{threads} * BANDS_PER_THREAD, rows / MIN_BAND_ROWS),
                               1, std::max<std::uint32_t>(rows, 1)))) {}

unsigned default_worker_count() { return std::min(usable_cpu_count(), MAX_WORKER_THREADS); }

Workers::Workers(unsigned count, std::stop_token stop) : stop_(std::move(stop)) {
  if (count == 0) count = default_worker_count();
  for (unsigned slot = 1; slot < count; ++slot) {
    try {
      helpers_.emplace_back([this, slot] { helper(slot); });
    } catch (const std::system_error&) {
      break;  // fewer threads only makes it slower
    }
  }
}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : helpers_) thread.join();
}

void Workers::work(unsigned slot) {
  for (;;) {
    const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= count_) return;
    try {
      thunk_(context_, index, slot);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      // Hands out no further index; jobs already running still finish.
      next_.store(count_, std::memory_order_relaxed);
    }
  }
}

void Workers::helper(unsigned slot) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Comparing with seen lets a helper notice a run announced before it began to wait, and join
      // it only once.
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    work(slot);
    {
      std::lock_guard lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
}

void Workers::run_erased(std::size_t count, Thunk thunk, void* context) {
  if (count == 0) return;
  if (stop_.stop_requested()) throw WorkStopped();
  std::lock_guard run(running_);
  {
    std::lock_guard lock(mutex_);
    thunk_ = thunk;
    context_ = context;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    // Counts every helper, even one that will find no index left, so each must check out.
    busy_ = static_cast<unsigned>(helpers_.size());
    error_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  work(0);
  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tavimoro
