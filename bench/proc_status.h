#pragma once
// What the kernel says of this process's memory, for the benchmarks that report it.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// A kB value of /proc/self/status ("VmRSS:", "VmHWM:"); -1 where there is none.
inline long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
  return -1;
}
