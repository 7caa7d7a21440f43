#include "tavimoro/durable_write.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#endif

namespace tavimoro {
namespace {

using Result = std::expected<void, std::string>;

// The longest part of the target's name kept in a temporary name; the rest of the name (a dot, a
// marker and three numbers) must still fit the usual 255-byte limit of a file name.
constexpr std::size_t TEMPORARY_STEM_BYTES = 160;

// Built in the system's own form of a name: on Windows a file name need not fit the ANSI code page.
std::filesystem::path unique_temporary_name(const std::filesystem::path& target, unsigned long process) {
  static std::atomic<unsigned> counter{0};
  thread_local std::minstd_rand random{std::random_device{}()};
  std::filesystem::path::string_type stem = target.filename().native();
  stem.resize(std::min(stem.size(), TEMPORARY_STEM_BYTES));
#ifdef _WIN32
  // Half a surrogate pair would name a file that no dialog can show.
  if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
#endif
  const std::string marker =
      ".tmp-" + std::to_string(process) + "-" + std::to_string(counter.fetch_add(1)) + "-" + std::to_string(random());
  std::filesystem::path::string_type name(1, '.');
  name += stem;
  name.append(marker.begin(), marker.end());
  return name;
}

#ifdef _WIN32

// The system's text in UTF-8, as every other text of the program; the narrow form would come in the
// ANSI code page of a localised system.
std::unexpected<std::string> os_error(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    std::wstring_view wide(text, length);
    // "The system cannot find the file specified.\r\n": no line break, and no full stop as in the
    // texts of other systems.
    while (!wide.empty() && std::wstring_view(L"\r\n .").find(wide.back()) != std::wstring_view::npos) {
      wide.remove_suffix(1);
    }
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      message.resize(static_cast<std::size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), message.data(), bytes, nullptr,
                            nullptr);
    }
  }
  if (text != nullptr) ::LocalFree(text);
  if (message.empty()) message = "system error " + std::to_string(code);
  return std::unexpected(std::move(message));
}

// 0, or the error of the write that failed.
DWORD write_all(HANDLE handle, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    bytes = bytes.subspan(written);
  }
  return 0;
}

// 0, or the error of the step that failed; the handle is closed either way.
DWORD write_and_flush(HANDLE handle, std::span<const std::uint8_t> bytes) {
  DWORD error = write_all(handle, bytes);
  if (error == 0 && !::FlushFileBuffers(handle)) error = ::GetLastError();
  if (!::CloseHandle(handle) && error == 0) error = ::GetLastError();
  return error;
}

// The caller's names are UTF-8.
std::filesystem::path from_utf8(std::string_view name) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

Result write_through(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                     std::optional<std::string_view> fixed_name) {
  if (target.filename().empty()) return os_error(ERROR_DIRECTORY);
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::filesystem::path temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder / (fixed_name ? from_utf8(*fixed_name) : unique_temporary_name(target, ::GetCurrentProcessId()));
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, fixed_name ? CREATE_ALWAYS : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && (fixed_name || ::GetLastError() != ERROR_FILE_EXISTS)) {
      return os_error(::GetLastError());
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return os_error(ERROR_FILE_EXISTS);
  DWORD error = write_and_flush(handle, bytes);
  // Write-through: the call returns only once the rename itself is on disk, which takes the place of
  // flushing the folder.
  if (error == 0 &&
      !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != 0) {
    ::DeleteFileW(temporary.c_str());
    return os_error(error);
  }
  return {};
}

// A console, a pipe or a device such as NUL takes the bytes as they come; there is nothing to replace.
Result write_in_place(HANDLE handle, std::span<const std::uint8_t> bytes) {
  DWORD error = write_all(handle, bytes);
  if (!::CloseHandle(handle) && error == 0) error = ::GetLastError();
  if (error != 0) return os_error(error);
  return {};
}

Result write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
             std::optional<std::string_view> fixed_name) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return os_error(ERROR_DIRECTORY);
  }
  // A look at what the name stands for, without access to its contents (which would fetch a file that
  // is only in the cloud); only what is no file on a disk is then written into as it stands.
  const HANDLE probe = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    const DWORD type = ::GetFileType(probe);
    ::CloseHandle(probe);
    if (type != FILE_TYPE_DISK) {
      const HANDLE device = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (device == INVALID_HANDLE_VALUE) return os_error(::GetLastError());
      return write_in_place(device, bytes);
    }
  }
  std::filesystem::path real = target;
  // A link is replaced by the file it leads to, not by a new file of its own name.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    std::error_code error;
    real = std::filesystem::canonical(target, error);
    if (error) return os_error(static_cast<DWORD>(error.value()));
  }
  return write_through(real, bytes, fixed_name);
}

#else

std::unexpected<std::string> os_error(int code) {
  return std::unexpected(std::error_code(code, std::generic_category()).message());
}

// The temporary files of the writes under way, for the signal handler, which may neither allocate
// nor lock: a fixed table of names. A write that finds it full only goes without the clean-up.
struct InFlight {
  std::atomic<bool> claimed{false};
  std::atomic<bool> named{false};  // `path` holds a whole name
  char path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free);
constexpr std::size_t IN_FLIGHT_SLOTS = 64;
InFlight in_flight[IN_FLIGHT_SLOTS];

// One write's entry in the table, from before its temporary file is created until it is renamed or
// removed. A name entered before the file exists may be one an earlier process of the same number left
// behind; removing that too does no harm.
class InFlightEntry {
 public:
  InFlightEntry() {
    for (InFlight& slot : in_flight) {
      bool free = false;
      if (slot.claimed.compare_exchange_strong(free, true)) {
        slot_ = &slot;
        return;
      }
    }
  }
  ~InFlightEntry() {
    if (slot_ == nullptr) return;
    slot_->named.store(false);
    slot_->claimed.store(false);
  }
  InFlightEntry(const InFlightEntry&) = delete;
  InFlightEntry& operator=(const InFlightEntry&) = delete;

  void name(const std::filesystem::path& temporary) {
    if (slot_ == nullptr) return;
    slot_->named.store(false);
    const std::string& text = temporary.native();
    if (text.size() >= sizeof slot_->path) return;
    std::memcpy(slot_->path, text.c_str(), text.size() + 1);
    slot_->named.store(true, std::memory_order_release);
  }

 private:
  InFlight* slot_ = nullptr;
};

// Set first thing by the handler: a write on another thread that creates its temporary file after the
// handler went through the table sees it and removes the file itself.
std::atomic<bool> ending_by_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void remove_in_flight_and_end(int signal) {
  ending_by_signal.store(true);
  for (InFlight& slot : in_flight) {
    if (slot.named.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  // The handler was reset to the default on entry: raised again, the signal ends the process as soon
  // as the handler returns, and the caller sees that it did.
  ::raise(signal);
}

// The process number in a name that unique_temporary_name made: ".NAME.tmp-PROCESS-COUNT-RANDOM".
std::optional<pid_t> temporary_owner(std::string_view name) {
  const std::size_t marker = name.rfind(".tmp-");
  if (name.size() < 2 || name[0] != '.' || marker == std::string_view::npos || marker < 2) return std::nullopt;
  std::string_view numbers = name.substr(marker + 5);
  long long process = -1;
  for (int field = 0; field < 3; ++field) {
    const std::size_t end = field < 2 ? numbers.find('-') : numbers.size();
    const std::string_view digits = numbers.substr(0, end);
    if (digits.empty() || digits.size() > 20 || end == std::string_view::npos) return std::nullopt;
    for (const char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    if (field == 0) {
      if (digits.size() > 9) return std::nullopt;
      process = std::stoll(std::string(digits));
    }
    numbers.remove_prefix(std::min(numbers.size(), end + 1));
  }
  if (process <= 0) return std::nullopt;
  return static_cast<pid_t>(process);
}

// What writes killed on the way (kill -9, a crash, a lost power) left in a folder: files of the
// temporary naming whose process no longer runs. Only regular files of this user are taken, and
// only when no one holds the lock a writer keeps on its temporary file, so that a write of a process
// with the same number in another PID namespace, or on another machine sharing the folder, is left
// alone.
void remove_stale_temporaries(const std::filesystem::path& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  DIR* listing = ::fdopendir(folder_fd);
  if (listing == nullptr) {
    ::close(folder_fd);
    return;
  }
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    const auto process = temporary_owner(entry->d_name);
    if (!process || *process == self) continue;
    if (::kill(*process, 0) == 0 || errno != ESRCH) continue;  // running, perhaps under another user
    struct stat named {};
    if (::fstatat(folder_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != user)
      continue;
    const int fd = ::openat(folder_fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(folder_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(listing);
}

// Each folder is looked through once a process, at its first write there.
bool first_write_into(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> seen;
  std::lock_guard lock(mutex);
  return seen.insert(folder).second;
}

// The replacement is the same file to its user: it keeps the permissions of the file it replaces (a
// photo made private stays private) and its owner and group as far as the process may give them.
void take_over_ownership(int fd, const std::filesystem::path& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  ::fchmod(fd, old.st_mode & 0777);
}

// 0, or the errno of the write that failed.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

Result write_through(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                     std::optional<std::string_view> fixed_name) {
  if (target.filename().empty()) return os_error(EISDIR);
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();

  if (!fixed_name && first_write_into(folder)) remove_stale_temporaries(folder);

  std::filesystem::path temporary;
  InFlightEntry in_flight;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder / (fixed_name ? std::filesystem::path(std::string(*fixed_name))
                                     : unique_temporary_name(target, static_cast<unsigned long>(::getpid())));
    in_flight.name(temporary);
    // 0666 through the umask, the mode any newly created file gets. Never through a link planted
    // under the temporary name.
    const int exclusive = fixed_name ? O_TRUNC : O_EXCL;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | exclusive, 0666);
    if (fd < 0 && (fixed_name || errno != EEXIST)) return os_error(errno);
  }
  if (fd < 0) return os_error(EEXIST);
  if (ending_by_signal.load()) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return os_error(EINTR);
  }
  // Held until the file is renamed or removed: tells a later run's clean-up that it is still written.
  ::flock(fd, LOCK_EX | LOCK_NB);
  take_over_ownership(fd, target);

  // The first failing step decides the error; the temporary file goes whatever failed.
  int error = write_all(fd, bytes);
  // Without the flush a crash soon after the rename can leave an empty file under the target's name.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return os_error(error);
  }
  // Makes the rename itself durable; the file is complete either way, and some file systems refuse to
  // flush a folder, so a failure here is not reported.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return {};
}

// A terminal, a pipe or a device takes the bytes as they come; there is nothing to replace.
Result write_in_place(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return os_error(errno);
  int error = write_all(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return os_error(error);
  return {};
}

// The name a chain of links ends in when its last link leads to nothing yet.
std::expected<std::filesystem::path, int> end_of_dangling_link(std::filesystem::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) == sizeof buffer) return std::unexpected(ENAMETOOLONG);
    const std::filesystem::path next(std::string(buffer, static_cast<std::size_t>(length)));
    path = next.is_absolute() ? next : path.parent_path() / next;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return std::unexpected(EEXIST);  // appeared meanwhile
  }
  return std::unexpected(ELOOP);
}

Result write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
             std::optional<std::string_view> fixed_name) {
  struct stat link {};
  if (::lstat(target.c_str(), &link) != 0) {
    if (errno == ENOENT) return write_through(target, bytes, fixed_name);
    return os_error(errno);
  }
  if (!S_ISLNK(link.st_mode)) {
    if (S_ISREG(link.st_mode)) return write_through(target, bytes, fixed_name);
    if (S_ISDIR(link.st_mode)) return os_error(EISDIR);
    return write_in_place(target, bytes);
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return os_error(errno);
    const auto end = end_of_dangling_link(target);
    if (!end) return os_error(end.error());
    return write_through(*end, bytes, fixed_name);
  }
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  // Opened through the link, which also reaches what a descriptor link such as /dev/stdout names.
  if (!S_ISREG(info.st_mode)) return write_in_place(target, bytes);
  char real[PATH_MAX];
  if (::realpath(target.c_str(), real) == nullptr) return os_error(errno);
  return write_through(real, bytes, fixed_name);
}

#endif

}  // namespace

void remove_temporary_files_on_interrupt() {
#ifndef _WIN32
  struct sigaction action {};
  action.sa_handler = remove_in_flight_and_end;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM}) {
    // A signal ignored from the start (a job started in the background) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

std::expected<void, std::string> write_file_durably(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes) {
  return write(target, bytes, std::nullopt);
}

std::expected<void, std::string> write_file_durably(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::string_view temporary_name) {
  return write(target, bytes, temporary_name);
}

}  // namespace tavimoro
