#pragma once
// For the tests that run a step in a child process whose address space may grow by a set amount only.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace tavimoro::testing {

// AddressSanitizer reserves address space of its own, so a limit on it says nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

inline std::uint64_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What came back from the child: its exit code and the text it wrote, or no code and why it did not
// come back.
struct ChildOutcome {
  std::optional<int> exit_code;
  std::string text;
};

// Runs `step` in a child process whose address space may grow by `room` bytes beyond what it holds
// when it starts. The step returns the child's exit code and sets the text to hand back.
inline ChildOutcome run_with_room(std::uint64_t room, const std::function<int(std::string& text)>& step) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {std::nullopt, "pipe"};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return {std::nullopt, "fork"};
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::uint64_t limit = address_space_in_use() + room;
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
    std::string text;
    const int code = step(text);
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(code);
  }
  ::close(pipe_fds[1]);
  ChildOutcome outcome;
  char chunk[256];
  for (ssize_t got; (got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
    outcome.text.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else {
    outcome.text = "signal " + std::to_string(WTERMSIG(status));
  }
  return outcome;
}

}  // namespace tavimoro::testing
