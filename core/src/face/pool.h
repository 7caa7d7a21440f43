#pragma once
// A small pool of worker threads that lives for one detection. Tasks only ever write to their own
// slots, so the answer is the same for any number of threads.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace tavimoro::face {

class WorkerPool {
 public:
  // `workers` counts the calling thread; a pool of one runs everything on the caller.
  explicit WorkerPool(unsigned workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Calls task(index, worker) for every index in [0, count) and returns when all are done; worker
  // is in [0, size()). An exception from a task is rethrown here after the others have stopped.
  template <class Task>
  void run(std::size_t count, Task&& task) {
    run_erased(count, [](void* context, std::size_t index, unsigned worker) {
      (*static_cast<std::remove_reference_t<Task>*>(context))(index, worker);
    }, &task);
  }

 private:
  using Thunk = void (*)(void*, std::size_t, unsigned);

  void run_erased(std::size_t count, Thunk thunk, void* context);
  void work(unsigned worker);
  void helper(unsigned worker);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;
  unsigned busy_ = 0;
  bool stopping_ = false;
  Thunk thunk_ = nullptr;
  void* context_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::exception_ptr error_;
};

}  // namespace tavimoro::face
