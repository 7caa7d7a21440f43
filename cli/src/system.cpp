/*
 * Answers the tool's questions to the operating system, once with Win32 and the C runtime and once
 * with POSIX calls; the preprocessor picks one set. prepare_process changes the state of the whole
 * process, so it must run before any input or output; the other functions only ask. When the
 * system refuses, the width falls back to 80 and the memory and file queries return an empty
 * optional.
 */
#include "system.h"

#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tavimoro::cli {

#ifdef _WIN32

void prepare_process() {
  // The C runtime would turn every line feed written into CR LF, and stop reading at a byte 0x1A.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // Texts are UTF-8; a console shows them as such only when told.
  ::SetConsoleOutputCP(CP_UTF8);
}

// Both parameters are ignored: the arguments are split anew from the wide command line.
std::vector<std::string> utf8_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    const int length = static_cast<int>(std::wstring_view(wide[i]).size());
    std::string text;
    // WideCharToMultiByte fails on a length of 0, so an empty argument skips it but is still
    // added. Otherwise the first call measures and the second fills; the length leaves out the
    // terminating zero, so neither counts one.
    if (length > 0) {
      const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
      text.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
      if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], length, text.data(), bytes, nullptr, nullptr);
    }
    args.push_back(std::move(text));
  }
  ::LocalFree(wide);
  return args;
}

bool is_terminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

std::size_t terminal_width(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  if (::GetConsoleScreenBufferInfo(handle, &info)) {
    // The visible window counts, not the buffer, which may be wider. Right is inclusive: 0 to 119
    // are 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
  return 80;
}

std::optional<std::uint64_t> physical_memory_bytes() {
  MEMORYSTATUSEX status{};
  // The call fails unless the size is set first.
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) return std::nullopt;
  return status.ullTotalPhys;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  // The volume and the file's index on it; a folder is opened too, with backup semantics.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

Lang os_language() { return lang_from_primary_language(PRIMARYLANGID(::GetUserDefaultUILanguage())); }

#else

void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  // With an argc of 0, argv + 1 would lie beyond the end of the range.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

std::size_t terminal_width(std::FILE* stream) {
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::optional<std::uint64_t> physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows symbolic links, so a link and its target share one identity.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

Lang os_language() {
  const char* value = std::getenv("LANGUAGE");
  if (value == nullptr) return Lang::En;
  const std::string_view list(value);
  // Without a colon, find gives npos and the whole value is taken; "fr_CA:en" gives "fr_CA".
  return lang_from_locale_name(list.substr(0, list.find(':')));
}

#endif

}  // namespace tavimoro::cli
