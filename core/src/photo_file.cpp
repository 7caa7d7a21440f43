#include "tavimoro/photo_file.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tavimoro {
namespace {

using Result = std::expected<std::vector<std::uint8_t>, PhotoFileError>;

std::unexpected<PhotoFileError> fail(PhotoFileError::Kind kind, std::string os_text = {}) {
  return std::unexpected(PhotoFileError{kind, std::move(os_text)});
}

// Reads with `read_some(buffer, size)` (bytes read, 0 at the end, negative with the error in `error`)
// until the end, growing past `expected` when the file grew, at most to limit + 1 bytes.
template <typename ReadSome>
Result read_to_end(std::uint64_t expected, std::uint64_t limit, ReadSome read_some) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(expected));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) break;
      const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() * 2, 65536);
      bytes.resize(static_cast<std::size_t>(std::min(grown, limit + 1)));
    }
    std::string error;
    const long long got = read_some(bytes.data() + filled, bytes.size() - filled, error);
    if (got < 0) return fail(PhotoFileError::Kind::Failed, std::move(error));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return fail(PhotoFileError::Kind::TooLarge);
  bytes.resize(filled);
  return bytes;
}

#ifdef _WIN32

// "The system cannot find the file specified.\r\n" without the line break and full stop, as the texts
// of other systems read.
std::string system_text(DWORD code) {
  std::string text = std::error_code(static_cast<int>(code), std::system_category()).message();
  while (!text.empty() && std::string_view("\r\n .").find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}

struct Handle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

#else

std::string system_text(int code) { return std::error_code(code, std::generic_category()).message(); }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

#endif

}  // namespace

Result read_photo_file(const std::filesystem::path& path, std::uint64_t limit) {
#ifdef _WIN32
  // Backup semantics open a folder too, so that it is told apart from a missing file; the wide name
  // takes any character and, with the manifest's long-path setting, any length.
  Handle file;
  file.handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file.handle == INVALID_HANDLE_VALUE) return fail(PhotoFileError::Kind::Unopenable, system_text(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail(PhotoFileError::Kind::NotRegular);
  }
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return fail(PhotoFileError::Kind::TooLarge);
  return read_to_end(size, limit, [&](std::uint8_t* buffer, std::size_t wanted, std::string& error) -> long long {
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(wanted, 1u << 30));
    if (!::ReadFile(file.handle, buffer, asked, &got, nullptr)) {
      error = system_text(::GetLastError());
      return -1;
    }
    return got;
  });
#else
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type could be checked.
  Descriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) {
    if (errno == EISDIR) return fail(PhotoFileError::Kind::NotRegular);
    return fail(PhotoFileError::Kind::Unopenable, system_text(errno));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return fail(PhotoFileError::Kind::Failed, system_text(errno));
  if (!S_ISREG(info.st_mode)) return fail(PhotoFileError::Kind::NotRegular);
  if (static_cast<std::uint64_t>(info.st_size) > limit) return fail(PhotoFileError::Kind::TooLarge);
  return read_to_end(static_cast<std::uint64_t>(info.st_size), limit,
                     [&](std::uint8_t* buffer, std::size_t wanted, std::string& error) -> long long {
                       for (;;) {
                         const ssize_t got = ::read(file.fd, buffer, wanted);
                         if (got >= 0) return got;
                         if (errno == EINTR) continue;
                         error = system_text(errno);
                         return -1;
                       }
                     });
#endif
}

}  // namespace tavimoro
