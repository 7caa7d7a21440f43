#pragma once
// For the tests that run a step in a child process whose address space may grow by a set amount only.
#include <unistd.h>

#include <cstdint>
#include <fstream>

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

}  // namespace tavimoro::testing
