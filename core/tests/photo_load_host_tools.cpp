/*
 * Finds the host's programs and runs them for the test fixtures, in two builds chosen by _WIN32.
 * The POSIX build searches PATH, forks, and takes the exit status from waitpid. The Windows build
 * goes through Wine: it asks kernel32 for Wine's path functions, starts the host's sh and polls
 * for a status file. Both keep a run's files in a folder that is removed when the run returns,
 * after its error output has been read into the result.
 */
#include "photo_load_host_tools.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <thread>

namespace tavimoro::fixtures {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own for one run's files, removed afterwards.
struct RunFolder {
  // Empty when the folder could not be made; the callers then return a HostRun with status -1.
  fs::path folder;
  RunFolder() {
    const fs::path made = fs::temp_directory_path() / ("tavimoro-host-" + std::to_string(std::random_device{}()));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a name met by chance is
    // not taken over, nor deleted by the destructor.
    if (fs::create_directory(made, error)) folder = made;
  }
  ~RunFolder() {
    // The overload with an error code keeps the destructor from throwing.
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

#ifdef _WIN32
// Wine's own calls between its drive letters and the host's paths; Windows has neither. Both return
// memory of the process heap.
using UnixNameOf = char*(__cdecl*)(const wchar_t*);
using DosNameOf = wchar_t*(__cdecl*)(const char*);

template <typename Call>
Call wine_call(const char* name) {
  // Null where kernel32 has no such function, as on Windows proper; both callers check for that.
  return reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

std::optional<std::wstring> dos_name(const std::string& unix_path) {
  static const auto call = wine_call<DosNameOf>("wine_get_dos_file_name");
  if (call == nullptr) return std::nullopt;
  wchar_t* name = call(unix_path.c_str());
  if (name == nullptr) return std::nullopt;
  // Copied before the buffer goes back to the process heap.
  std::wstring text(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

std::wstring wide(const std::string& text) {
  // The first call only measures. As the length is passed, no terminator is counted; empty text
  // gives 0 and so an empty string.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

#endif

}  // namespace

#ifdef _WIN32

std::optional<std::string> host_program(const std::string& name) {
  // Wine hands a Windows program the Windows PATH only, so the host's usual folders are looked in.
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    // The check needs the name in Wine's form, but the Linux path is returned, because the host's
    // sh will run it.
    const auto dos = dos_name(path);
    if (dos && ::GetFileAttributesW(dos->c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return std::nullopt;
}

std::string host_path(const fs::path& path) {
  static const auto call = wine_call<UnixNameOf>("wine_get_unix_file_name");
  if (call == nullptr) return path.string();
  char* name = call(fs::absolute(path).c_str());
  if (name == nullptr) return path.string();
  std::string text(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

// Wine starts a Linux program but gives back no process to wait on and no exit status. The host's sh
// runs it and leaves the status in a file, renamed into place once written, which this waits for.
HostRun run_host_program(const std::string& program, const std::vector<std::string>& args) {
  const auto sh = dos_name("/bin/sh");
  RunFolder run;
  if (!sh || run.folder.empty()) return {};
  const fs::path status_file = run.folder / "status";
  // $1 is the status file, shifted off so that "$@" is the program with its arguments. The rename
  // keeps the waiting loop from reading a half-written status.
  const std::string script =
      "export PATH=/usr/local/bin:/usr/bin:/bin; s=$1; shift; \"$@\" </dev/null >/dev/null 2>\"$s.err\"; "
      "echo $? >\"$s.part\" && mv \"$s.part\" \"$s\"";
  // The "sh" after the script fills $0, which makes the status file $1.
  std::wstring command = L"sh -c " + quoted_argument(wide(script)) + L" sh " +
                         quoted_argument(wide(host_path(status_file))) + L" " + quoted_argument(wide(program));
  for (const std::string& arg : args) command += L" " + quoted_argument(wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer.
  if (!::CreateProcessW(sh->c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return {};
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code error;
  while (!fs::exists(status_file, error)) {
    if (std::chrono::steady_clock::now() > deadline) return {-1, "no exit status from " + program + " in two minutes"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  HostRun result;
  // Complete by now: the status file appears after the program has ended.
  result.err = read_text(run.folder / "status.err");
  try {
    // stoi stops at the newline echo wrote and throws when there is no number, which gives -1.
    result.status = std::stoi(read_text(status_file));
  } catch (const std::exception&) {
    result.status = -1;
  }
  return result;
}

#else

std::optional<std::string> host_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path == nullptr ? "" : path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / name;
    // An empty entry, as in "/usr/bin::/bin", is passed over. For the last entry `colon` is npos,
    // and substr takes the rest.
    if (colon != 0 && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::string host_path(const fs::path& path) { return path.string(); }

HostRun run_host_program(const std::string& program, const std::vector<std::string>& args) {
  RunFolder run;
  if (run.folder.empty()) return {};
  const fs::path err_file = run.folder / "err";
  // The pointers lead into `program` and `args`, which outlive the call. The array is built before
  // the fork, so the child makes nothing but system calls.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return {};
  // The child does not return from here: if execv fails, _exit(127) ends it without running the
  // parent's exit handlers.
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
    }
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return {};
  // A program ended by a signal has no exit status and gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err_file)};
}

#endif

#ifdef _WIN32
std::wstring quoted_argument(const std::wstring& arg) {
  std::wstring text = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes matter only before a quote: one backslash and a quote become three backslashes
    // and a quote, while those before another character stay as they are.
    text.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    text += c;
  }
  // Doubled at the end too, or the last one would escape the closing quote.
  text.append(slashes * 2, L'\\');
  return text + L"\"";
}
#endif

}  // namespace tavimoro::fixtures
