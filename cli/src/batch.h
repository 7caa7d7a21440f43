#pragma once
// Runs the photos of one command on a few worker threads. Each worker holds at most one photo at a
// time, so no more than `jobs` photos are ever decoded at once; the reports are handed back on the
// calling thread in argument order, each as soon as it and all before it are done.
#include <cstddef>
#include <functional>

#include "report.h"

namespace tavimoro::cli {

struct BatchHooks {
  // On a worker thread; must not throw.
  std::function<PhotoReport(std::size_t index)> process;
  // On the calling thread, in index order.
  std::function<void(std::size_t index, const PhotoReport& report)> emit;
  // On the calling thread whenever a photo has started or finished: how many are finished and which
  // was started last.
  std::function<void(std::size_t finished, std::size_t last_started)> progress;
};

void run_batch(std::size_t count, unsigned jobs, const BatchHooks& hooks);

}  // namespace tavimoro::cli
