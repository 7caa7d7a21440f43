/*
 * Turns records into dated lines with a fixed-width prefix and appends them to the one file
 * descriptor the whole process shares. Until install_file_logger puts a file in place the
 * descriptor is -1 and records are dropped. Ordinary records are formatted first and then written
 * under the mutex; the signal path takes no lock and no heap memory, and builds its line on the
 * stack with the same prefix code. rotate_log works on the path alone, so it belongs before the
 * file is opened: on POSIX systems an open descriptor would go on writing to the renamed file.
 */
#include "base/log.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "base/data_dir.h"

namespace tavimoro {
namespace {

std::mutex log_mutex;
// -1 while no file is open. Written under the lock; the signal handler reads it without, hence atomic.
std::atomic<int> log_fd = -1;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free read");

struct CivilTime {
  long long year;
  unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date, without gmtime, so the signal path can use it.
CivilTime civil_from_seconds(long long seconds) {
  if (seconds < 0) seconds = 0;
  long long days = seconds / 86400;
  const long long rest = seconds % 86400;
  // Counts from 0000-03-01 instead, so that the leap day is the last day of its year and 400 years
  // are always 146097 days. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10,
  // which gives day 1, month 1 and, with the carry for January and February, 1970.
  days += 719468;
  const long long era = days / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year,
          month,
          day,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest / 60 % 60),
          static_cast<unsigned>(rest % 60)};
}

// Writes digits right-aligned and zero-padded into out[0..width).
void put_number(char* out, unsigned long long value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// "YYYY-MM-DD HH:MM:SSZ LEVEL " (27 bytes) into out.
constexpr std::size_t PREFIX_LENGTH = 27;
void put_prefix(char* out, long long seconds, LogLevel level) {
  const CivilTime t = civil_from_seconds(seconds);
  put_number(out, static_cast<unsigned long long>(t.year % 10000), 4);
  out[4] = '-';
  put_number(out + 5, t.month, 2);
  out[7] = '-';
  put_number(out + 8, t.day, 2);
  out[10] = ' ';
  put_number(out + 11, t.hour, 2);
  out[13] = ':';
  put_number(out + 14, t.minute, 2);
  out[16] = ':';
  put_number(out + 17, t.second, 2);
  out[19] = 'Z';
  out[20] = ' ';
  const char* name = level == LogLevel::Error ? "ERROR" : level == LogLevel::Warn ? "WARN " : "INFO ";
  std::memcpy(out + 21, name, 5);
  out[26] = ' ';
}

void write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) {
      // A signal interrupted the call before a byte was written, so the same bytes are tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      return;  // a failed write loses the record; a write of nothing would only repeat
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::filesystem::path log_path() { return data_dir() / "logs" / "tavimoro.log"; }

void rotate_log(const std::filesystem::path& log_file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(log_file, error);
  if (error || size <= ROTATE_BYTES) return;
  // rename replaces an existing old.log in one step, so there is never a second generation.
  std::filesystem::rename(log_file, log_file.parent_path() / "old.log", error);
}

void install_file_logger(const std::filesystem::path& log_file, platform::Links links) {
  int fd = -1;
  if (!log_file.empty()) {
    std::error_code error;
    std::filesystem::create_directories(log_file.parent_path(), error);
    fd = platform::open_regular_file_for_append(log_file, links);
  }
  // The file is opened before the lock is taken, so other threads' records do not wait for the
  // disk. The new descriptor is published before the old one is closed.
  std::lock_guard lock(log_mutex);
  const int old_fd = log_fd.exchange(fd);
  if (old_fd >= 0) ::close(old_fd);
}

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level, std::string_view message) {
  const long long seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  std::string line(PREFIX_LENGTH, ' ');
  put_prefix(line.data(), seconds, level);
  line.append(message);
  line.push_back('\n');
  return line;
}

void log_record(LogLevel level, std::string_view message) {
  if (level > LogLevel::Info) return;
  const std::string line = format_log_line(std::chrono::system_clock::now(), level, message);
  std::lock_guard lock(log_mutex);
  if (const int fd = log_fd; fd >= 0) write_all(fd, line.data(), line.size());
}

void flush_log() {
  std::lock_guard lock(log_mutex);
#ifdef _WIN32
  if (const int fd = log_fd; fd >= 0) ::_commit(fd);
#else
  if (const int fd = log_fd; fd >= 0) ::fsync(fd);
#endif
}

void log_error_from_signal(const char* message) noexcept {
  const int fd = log_fd;
  if (fd < 0) return;
  std::array<char, 512> line{};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  put_prefix(line.data(), now.tv_sec, LogLevel::Error);
  std::size_t length = PREFIX_LENGTH;
  // Stops at 511 bytes to keep one for the line feed: after the 27-byte prefix, at most 484 bytes
  // of the message fit and the rest is cut.
  for (const char* p = message; *p != '\0' && length < line.size() - 1; ++p) line[length++] = *p;
  line[length++] = '\n';
  write_all(fd, line.data(), length);
}

}  // namespace tavimoro
