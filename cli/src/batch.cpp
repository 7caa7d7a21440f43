/*
 * Runs one job per photo on several threads while handing the reports out in argument order, and
 * limits the bytes held at once through leases on a shared budget. Workers store each report in
 * its own slot, and whichever thread comes by passes on those that are next in line. A lease
 * returns its bytes when released, which wakes the threads waiting for room.
 */
#include "batch.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "system.h"
#include "tavimoro/workers.h"

namespace tavimoro::cli {

void run_batch(std::size_t count, unsigned jobs, const BatchHooks& hooks) {
  if (count == 0) return;
  std::mutex mutex;  // guards done, finished and last_started
  std::vector<std::optional<PhotoReport>> done(count);
  std::size_t finished = 0;
  std::size_t last_started = 0;
  // Held while reports and progress go out, so that they go one at a time and in order.
  std::mutex handing_out;
  std::size_t emitted = 0;

  const auto hand_out = [&] {
    std::lock_guard out(handing_out);
    for (;;) {
      std::optional<PhotoReport> next;
      std::size_t finished_now = 0;
      std::size_t started_now = 0;
      {
        std::lock_guard lock(mutex);
        // If photo 1 finishes before photo 0, slot 0 is empty and nothing goes out; once photo 0
        // is done, this loop emits both.
        if (emitted < count && done[emitted]) {
          next = std::move(done[emitted]);
          done[emitted].reset();
        }
        finished_now = finished;
        started_now = last_started;
      }
      if (!next) {
        if (hooks.progress) hooks.progress(finished_now, started_now);
        return;
      }
      // Runs without the inner mutex, so a slow emit does not stop other workers from storing
      // results.
      hooks.emit(emitted++, *next);
    }
  };

  Workers workers(static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), count)));
  // Photos start in argument order.
  workers.run(count, [&](std::size_t index, unsigned) {
    {
      std::lock_guard lock(mutex);
      last_started = std::max(last_started, index);
    }
    hand_out();
    PhotoReport report = hooks.process(index);
    {
      std::lock_guard lock(mutex);
      done[index] = std::move(report);
      ++finished;
    }
    hand_out();
  });
}

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
    // Emptying the source ensures the bytes are given back once, not twice.
    owner_ = std::exchange(other.owner_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

void MemoryBudget::Lease::release() {
  if (owner_ != nullptr) std::exchange(owner_, nullptr)->give_back(bytes_);
}

MemoryBudget::Lease MemoryBudget::reserve(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return fits(bytes); });
  held_ += bytes;
  return Lease(this, bytes);
}

std::optional<MemoryBudget::Lease> MemoryBudget::try_reserve(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (!fits(bytes)) return std::nullopt;
  held_ += bytes;
  return Lease(this, bytes);
}

std::uint64_t MemoryBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  // Wakes all waiters, since they want different amounts and the freed room may suit only some.
  freed_.notify_all();
}

std::uint64_t default_memory_budget() {
  const std::optional<std::uint64_t> memory = physical_memory_bytes();
  if (!memory) return std::uint64_t{4} << 30;
  return *memory / 4;
}

}  // namespace tavimoro::cli
