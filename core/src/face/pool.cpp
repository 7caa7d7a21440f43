/*
 * Hands out task indices from a shared atomic counter to the helpers and the calling thread. A run
 * publishes its task under the mutex, bumps generation_ to wake the helpers, works along as worker
 * 0 and waits until every helper has checked in. The task fields are one shared set, so runs must
 * not overlap.
 */
#include "face/pool.h"

#include <system_error>
#include <utility>

namespace tavimoro::face {

WorkerPool::WorkerPool(unsigned workers) {
  for (unsigned i = 1; i < workers; ++i) {
    try {
      helpers_.emplace_back([this, i] { helper(i); });
    } catch (const std::system_error&) {
      break;  // fewer threads only makes it slower
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : helpers_) thread.join();
}

void WorkerPool::work(unsigned worker) {
  for (;;) {
    const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= count_) return;
    try {
      thunk_(context_, index, worker);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      // Moves the counter to the end so no further indices are started; tasks already running
      // still finish.
      next_.store(count_, std::memory_order_relaxed);
    }
  }
}

void WorkerPool::helper(unsigned worker) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    work(worker);
    {
      std::lock_guard lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
}

void WorkerPool::run_erased(std::size_t count, Thunk thunk, void* context) {
  if (count == 0) return;
  {
    std::lock_guard lock(mutex_);
    thunk_ = thunk;
    context_ = context;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    // Helpers that find no index left count too, so none can still be reading these fields when
    // the next run changes them.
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

}  // namespace tavimoro::face
