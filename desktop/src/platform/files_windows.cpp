// The Windows side of platform/files.h. Handles are opened with every sharing flag, as a log or a
// settings file that another program holds open must not stop the start.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the security and CRT headers build on it.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace tavimoro::platform {
namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes the handle at the end of its scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// With FILE_FLAG_OPEN_REPARSE_POINT a symbolic link or junction is opened itself instead of its target,
// and then refused by its attributes.
DWORD open_flags(Links links) {
  return FILE_ATTRIBUTE_NORMAL | (links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
}

// A disk file that is neither a folder nor a link; pipes, consoles and devices report another type.
bool is_regular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  if (::GetFileInformationByHandle(handle, &info) == 0) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The SID of the user this process runs as, in a buffer of its own.
std::unique_ptr<std::uint8_t[]> current_user_sid() {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return nullptr;
  const Handle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  auto buffer = std::make_unique<std::uint8_t[]>(size);
  if (::GetTokenInformation(token, TokenUser, buffer.get(), size, &size) == 0) return nullptr;
  return buffer;
}

std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes,
                                                          Links links) {
  const Handle handle(
      ::CreateFileW(file.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, open_flags(links), nullptr));
  // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it lands here as unavailable.
  if (!handle.valid()) return std::unexpected(ReadFailure::Unavailable);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_regular(handle.get(), info)) return std::unexpected(ReadFailure::NotRegular);
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > max_bytes) return std::unexpected(ReadFailure::TooLarge);

  std::string bytes(max_bytes + 1, '\0');
  std::size_t length = 0;
  while (length < bytes.size()) {
    DWORD read = 0;
    if (::ReadFile(handle.get(), bytes.data() + length, static_cast<DWORD>(bytes.size() - length), &read, nullptr) ==
        0) {
      return std::unexpected(ReadFailure::Unavailable);
    }
    if (read == 0) break;
    length += read;
  }
  if (length > max_bytes) return std::unexpected(ReadFailure::TooLarge);
  bytes.resize(length);
  return bytes;
}

int open_regular_file_for_append(const std::filesystem::path& file, Links links) {
  Handle handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                              open_flags(links), nullptr));
  if (!handle.valid()) return -1;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_regular(handle.get(), info)) return -1;
  // A C runtime descriptor owns the handle from here on; _write and _commit serve it.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle.get()), _O_APPEND);
  if (fd >= 0) handle.release();
  return fd;
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  // A new folder inherits the parent's access list; the user's temporary folder is already closed to
  // other users, so what remains to check is a folder that someone else made or linked there.
  if (::CreateDirectoryW(folder.c_str(), nullptr) != 0) return {};
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected("creating " + shown(folder) + " failed");
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected("reading " + shown(folder) + " failed");
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::unexpected(shown(folder) + " is a link");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::unexpected(shown(folder) + " is not a folder");

  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::unexpected("reading the owner of " + shown(folder) + " failed");
  }
  const auto user = current_user_sid();
  const bool ours = user && ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid) != 0;
  ::LocalFree(descriptor);
  if (!ours) return std::unexpected(shown(folder) + " belongs to another user");
  return {};
}

}  // namespace tavimoro::platform
