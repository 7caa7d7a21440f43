#pragma once
// The one way work is spread over threads. Whoever creates a Workers decides how many threads all the
// work handed to it may use together; nothing is shared between two Workers, and no hidden threads exist
// outside them. Every user splits its work so that the result never depends on the count.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace tavimoro {

// More threads than this gain nothing on a photo of the sizes the program works with.
inline constexpr unsigned MAX_WORKER_THREADS = 8;

// The hardware threads this process may run on: on Linux its CPU affinity, so a run under taskset or
// in a container limited to two cores counts two, not the whole machine. At least 1.
unsigned usable_cpu_count();

// usable_cpu_count(), at most MAX_WORKER_THREADS.
unsigned default_worker_count();

// What a run throws once its stop token asks it to stop.
struct WorkStopped : std::exception {
  const char* what() const noexcept override { return "stopped"; }
};

class Workers {
 public:
  // `count` includes the calling thread, so Workers(1) starts no thread at all; 0 means
  // default_worker_count(). A system out of threads gives fewer, which only makes the work slower.
  // Once `stop` asks for it, a run starts no task and throws WorkStopped: work spread over several runs
  // is cancelled between them. A run already begun goes to its end, since its tasks may wait for one
  // another (a decoder and the bands it feeds).
  explicit Workers(unsigned count = 0, std::stop_token stop = {});
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads a run may use, the calling thread included.
  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // For long stretches of work inside one task, which look at it themselves.
  const std::stop_token& stop_token() const { return stop_; }

  // Calls task(index, slot) for every index in [0, count), in rising order of start, on the calling
  // thread and the helpers, and returns when all are done. `slot` is in [0, size()) and never held by two
  // tasks at once, so it can pick per-thread scratch memory. An exception from a task is rethrown here
  // once the others have stopped. One run at a time: a second caller waits for the first to finish, and a
  // task must not start a run on its own Workers.
  template <class Task>
  void run(std::size_t count, Task&& task) {
    run_erased(
        count,
        [](void* context, std::size_t index, unsigned slot) {
          (*static_cast<std::remove_reference_t<Task>*>(context))(index, slot);
        },
        const_cast<void*>(static_cast<const void*>(&task)));
  }

  // An image's rows cut into bands for a run: band i is rows [first(i), first(i + 1)). Several bands
  // a thread even out threads that start late or run on a busy core; none is under MIN_BAND_ROWS
  // rows, and one thread takes all the rows as one band.
  struct RowBands {
    static constexpr unsigned BANDS_PER_THREAD = 4;
    static constexpr std::uint32_t MIN_BAND_ROWS = 8;
    RowBands(std::uint32_t rows, unsigned threads);
    std::uint32_t first(std::size_t band) const {
      return static_cast<std::uint32_t>(std::uint64_t{rows} * band / count);
    }
    std::uint32_t rows;
    std::uint32_t count;  // at least 1
  };
  RowBands row_bands(std::uint32_t rows) const { return RowBands(rows, size()); }

  // band(index, first_row, row_count) for every band; on the calling thread alone for one band.
  template <class Band>
  void run_bands(const RowBands& bands, Band&& band) {
    const auto one = [&](std::size_t i, unsigned) { band(i, bands.first(i), bands.first(i + 1) - bands.first(i)); };
    if (bands.count == 1) {
      one(0, 0);
      return;
    }
    run(bands.count, one);
  }

 private:
  using Thunk = void (*)(void*, std::size_t, unsigned);

  void run_erased(std::size_t count, Thunk thunk, void* context);
  void work(unsigned slot);
  void helper(unsigned slot);

  std::mutex running_;  // held for a whole run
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
  std::stop_token stop_;
  // Last, so that everything the helpers use exists before they start.
  std::vector<std::thread> helpers_;
};

}  // namespace tavimoro
