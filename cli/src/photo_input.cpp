#include "photo_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "args.h"
#include "tavimoro/photo_file.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {
namespace {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

ReadError too_large(std::uint64_t limit) {
  return {ReadError::Kind::TooLarge, "file larger than " + std::to_string(limit) + " bytes", ""};
}

ReadError read_failed(int code) { return {ReadError::Kind::Failed, "read failed: " + os_error(code), os_error(code)}; }

}  // namespace

std::expected<std::vector<std::uint8_t>, ReadError> read_limited(int fd, std::uint64_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(read_failed(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(read_failed(EISDIR));
  std::size_t expected_size = 0;
  if (S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) return std::unexpected(too_large(limit));
    expected_size = static_cast<std::size_t>(size);
  }
  // Reading on to one byte past the limit tells a stream that is too large; a regular file is read
  // to its end too, since it may have grown since fstat.
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  while (true) {
    if (used == bytes.size()) {
      const std::uint64_t grown = std::max<std::uint64_t>({expected_size + 1, used * 2, 1 << 16});
      bytes.resize(static_cast<std::size_t>(std::min(grown, limit + 1)));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_failed(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used > limit) return std::unexpected(too_large(limit));
  }
  bytes.resize(used);
  return bytes;
}

std::expected<std::vector<std::uint8_t>, ReadError> read_photo(std::string_view photo, std::uint64_t limit) {
  if (photo == STDIN_PHOTO) return read_limited(STDIN_FILENO, limit);
  const std::filesystem::path path = utf8_path(photo);
  auto bytes = read_photo_file(path, limit);
  if (bytes) return std::move(*bytes);
  const PhotoFileError& error = bytes.error();
  switch (error.kind) {
    case PhotoFileError::Kind::Unopenable:
      return std::unexpected(ReadError{ReadError::Kind::Unopenable, "cannot open: " + error.os_text, error.os_text});
    case PhotoFileError::Kind::TooLarge: return std::unexpected(too_large(limit));
    case PhotoFileError::Kind::Failed:
      return std::unexpected(ReadError{ReadError::Kind::Failed, "read failed: " + error.os_text, error.os_text});
    case PhotoFileError::Kind::NotRegular: break;
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return std::unexpected(read_failed(EISDIR));
#ifdef _WIN32
  return std::unexpected(ReadError{ReadError::Kind::Failed, "read failed: not a regular file", "not a regular file"});
#else
  // A named pipe or a device (a shell's process substitution, /dev/stdin) is read to its end, as
  // standard input is. A FIFO without a writer would block open() for ever; opened without blocking it
  // reads as empty, and a writer that is there is then read in the usual blocking way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int code = errno;
    return std::unexpected(ReadError{ReadError::Kind::Unopenable, "cannot open: " + os_error(code), os_error(code)});
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(read_failed(code));
  }
  auto streamed = read_limited(fd, limit);
  ::close(fd);
  return streamed;
#endif
}

}  // namespace tavimoro::cli
