#pragma once
// Test helper for files that an ordinary open or read would wait on, or read, for ever: a FIFO nobody
// writes to, a link to an endless device. A call that still runs after a bound far above its normal
// time counts as hung; the FIFO is then opened from the other side, so that the call can end and the
// test go on to report the failure.
// Linux only: Windows has no FIFOs among its files, nor devices to link to.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace tavimoro {

inline constexpr std::chrono::seconds HANG_BOUND{10};

inline bool make_fifo(const std::filesystem::path& file) { return ::mkfifo(file.c_str(), 0600) == 0; }

// The body's result, or none when it did not end within HANG_BOUND. The body runs on a thread of its
// own and must own what it uses: a hung one is left behind.
template <typename T>
std::optional<T> unless_it_hangs(std::function<T()> body, const std::filesystem::path& fifo = {}) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(body));
  std::future<T> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (result.wait_for(HANG_BOUND) == std::future_status::ready) return result.get();
  if (!fifo.empty()) {
    // A writer freed this way must not die of the reader going away again.
    std::signal(SIGPIPE, SIG_IGN);
    // Read-write never waits, and serves as the missing writer or reader alike.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fd >= 0) ::close(fd);
  }
  return std::nullopt;
}

}  // namespace tavimoro
#endif
