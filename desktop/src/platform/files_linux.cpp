#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace tavimoro::platform {
namespace {

// Closes the descriptor at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int link_flag(Links links) { return links == Links::Refuse ? O_NOFOLLOW : 0; }

int status_of(const std::filesystem::path& file, Links links, struct stat& status) {
  return links == Links::Refuse ? ::lstat(file.c_str(), &status) : ::stat(file.c_str(), &status);
}

}  // namespace

std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes,
                                                          Links links) {
  // Looked at before it is opened: opening a device can itself have effects (a line hangs up, a tape
  // rewinds). The type is checked again on the open file, which may have been swapped in between.
  struct stat status {};
  if (status_of(file, links, status) != 0 || S_ISDIR(status.st_mode)) return std::unexpected(ReadFailure::Unavailable);
  if (!S_ISREG(status.st_mode)) return std::unexpected(ReadFailure::NotRegular);
  if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return std::unexpected(ReadFailure::TooLarge);

  // O_NONBLOCK: a FIFO swapped in after the check would otherwise hold open() until a writer comes.
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | link_flag(links)));
  if (fd.get() < 0) {
    return std::unexpected(errno == ELOOP ? ReadFailure::NotRegular : ReadFailure::Unavailable);
  }
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(ReadFailure::Unavailable);
  if (S_ISDIR(status.st_mode)) return std::unexpected(ReadFailure::Unavailable);
  if (!S_ISREG(status.st_mode)) return std::unexpected(ReadFailure::NotRegular);

  // One byte more than allowed tells a file that grew since the check from one that fits exactly.
  std::string bytes(max_bytes + 1, '\0');
  std::size_t length = 0;
  while (length < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + length, bytes.size() - length);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure::Unavailable);
    }
    length += static_cast<std::size_t>(n);
  }
  if (length > max_bytes) return std::unexpected(ReadFailure::TooLarge);
  bytes.resize(length);
  return bytes;
}

int open_regular_file_for_append(const std::filesystem::path& file, Links links) {
  struct stat status {};
  if (status_of(file, links, status) == 0 && !S_ISREG(status.st_mode)) return -1;
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader for ever.
  Descriptor fd(
      ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | link_flag(links), 0644));
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  // Writes to a regular file never wait anyway; the flag goes so that nothing reads it as a promise.
  ::fcntl(fd.get(), F_SETFL, O_APPEND);
  return fd.release();
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  const std::string shown = folder.string();
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // A umask cannot widen 0700, but one that takes the owner's bits would leave the folder unusable.
    ::chmod(folder.c_str(), 0700);
    return {};
  }
  if (errno != EEXIST) return std::unexpected("creating " + shown + ": " + std::strerror(errno));
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return std::unexpected("reading " + shown + ": " + std::strerror(errno));
  if (S_ISLNK(status.st_mode)) return std::unexpected(shown + " is a link");
  if (!S_ISDIR(status.st_mode)) return std::unexpected(shown + " is not a folder");
  if (status.st_uid != ::geteuid()) return std::unexpected(shown + " belongs to another user");
  if ((status.st_mode & 077) != 0) return std::unexpected(shown + " is open to other users");
  return {};
}

}  // namespace tavimoro::platform
