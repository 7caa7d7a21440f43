#pragma once
// Runs the photos of one command on `jobs` threads of a Workers, the calling thread among them. Each
// thread holds at most one photo at a time, so no more than `jobs` photos are ever decoded at once; the
// reports are handed out in argument order, each as soon as it and all before it are done.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "report.h"

namespace tavimoro::cli {

struct BatchHooks {
  // On one of the threads; must not throw.
  std::function<PhotoReport(std::size_t index)> process;
  // In index order, one call at a time, from whichever thread finished the report that let it go.
  std::function<void(std::size_t index, const PhotoReport& report)> emit;
  // One call at a time with emit, whenever a photo has started or finished: how many are finished and
  // which was started last.
  std::function<void(std::size_t finished, std::size_t last_started)> progress;
};

void run_batch(std::size_t count, unsigned jobs, const BatchHooks& hooks);

// Bounds the memory that the photos running side by side hold: a photo waits for room before it is
// decoded. One that needs more than the whole budget waits until it is alone, then runs.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : budget_(bytes) {}

  // Gives the bytes back when it goes.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.owner_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    ~Lease() { release(); }
    void release();

   private:
    friend class MemoryBudget;
    Lease(MemoryBudget* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
    MemoryBudget* owner_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until the bytes fit.
  Lease reserve(std::uint64_t bytes);
  // The same rule without waiting: nothing when the bytes do not fit now.
  std::optional<Lease> try_reserve(std::uint64_t bytes);
  std::uint64_t held() const;

 private:
  bool fits(std::uint64_t bytes) const { return held_ == 0 || (held_ <= budget_ && bytes <= budget_ - held_); }
  void give_back(std::uint64_t bytes);

  const std::uint64_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t held_ = 0;
};

// A quarter of the physical memory: room for the rest of each photo's work and for the rest of the
// machine.
std::uint64_t default_memory_budget();

}  // namespace tavimoro::cli
