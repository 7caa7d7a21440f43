#include "batch.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tavimoro::cli {

void run_batch(std::size_t count, unsigned jobs, const BatchHooks& hooks) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<PhotoReport>> finished_reports(count);
  std::size_t next = 0;
  std::size_t finished = 0;
  std::size_t last_started = 0;
  bool progress_due = false;

  const auto work = [&] {
    while (true) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        if (next == count) return;
        index = next++;
        last_started = index;
        progress_due = true;
      }
      changed.notify_all();
      PhotoReport report = hooks.process(index);
      {
        std::lock_guard lock(mutex);
        finished_reports[index] = std::move(report);
        ++finished;
        progress_due = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  const std::size_t worker_count = std::min<std::size_t>(std::max(jobs, 1u), count);
  for (std::size_t i = 0; i < worker_count; ++i) workers.emplace_back(work);

  std::size_t emitted = 0;
  std::unique_lock lock(mutex);
  while (emitted < count) {
    changed.wait(lock, [&] { return progress_due || finished_reports[emitted].has_value(); });
    progress_due = false;
    std::vector<PhotoReport> ready;
    for (std::size_t i = emitted; i < count && finished_reports[i]; ++i) {
      ready.push_back(std::move(*finished_reports[i]));
      finished_reports[i].reset();
    }
    const std::size_t finished_now = finished;
    const std::size_t started_now = last_started;
    lock.unlock();
    for (const PhotoReport& report : ready) hooks.emit(emitted++, report);
    if (hooks.progress) hooks.progress(finished_now, started_now);
    lock.lock();
  }
}

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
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
  freed_.wait(lock, [&] { return held_ == 0 || (held_ <= budget_ && bytes <= budget_ - held_); });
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
  freed_.notify_all();
}

std::uint64_t default_memory_budget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::uint64_t{4} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 4;
}

}  // namespace tavimoro::cli
