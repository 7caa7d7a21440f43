/*
 * Gives the tests temporary folders, small file helpers and a way to run a program as a child
 * process and collect its exit status and output. Both forms of run_program send the child's
 * streams to files in a ScratchDir of their own, wait for it to end, then load those files with
 * read_bytes into a RunResult. The capture folder must therefore outlive the child and the
 * reading. The Windows form changes this process's environment around the start, whereas the POSIX
 * form sets everything up in the forked child.
 */
#include "support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "photo_load_host_tools.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli::testing {

#ifdef _WIN32
namespace {
// Trailing line breaks, spaces and full stops are cut, so "not found.\r\n" becomes "not found".
std::string system_text(DWORD code) {
  std::string text = std::error_code(static_cast<int>(code), std::system_category()).message();
  while (!text.empty() && std::string_view("\r\n .").find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}
}  // namespace
std::string missing_file_text() { return system_text(ERROR_FILE_NOT_FOUND); }
std::string missing_folder_text() { return system_text(ERROR_PATH_NOT_FOUND); }
#else
// POSIX reports ENOENT both for a missing file and for a missing folder on the way to it, hence
// one text for both.
std::string missing_file_text() { return "No such file or directory"; }
std::string missing_folder_text() { return "No such file or directory"; }
#endif

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  // Null when no test is running; the name then rests on the process id and counter alone.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "tavimoro-cli-";
  if (test != nullptr) name += std::string(test->test_suite_name()) + "-" + test->name() + "-";
  // The process id separates test processes running side by side and the counter separates folders
  // within one test: Suite-Case-4321-0, then Suite-Case-4321-1.
  name += std::to_string(::getpid()) + "-" + std::to_string(counter++);
  path_ = std::filesystem::path(::testing::TempDir()) / name;
  // Process ids get reused, so a folder left by an earlier run could bear this name; its contents
  // must not leak into the test.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken away the folder's write permission, which would block deleting its
  // entries. Errors go to a code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this one check covers opening and writing.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(path_utf8(entry.path().filename()));
  }
  // Directory iteration has no specified order; sorting lets a test compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32

namespace {

HANDLE inheritable(const std::filesystem::path& file, bool write) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &security, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The Windows form: CreateProcessW with the three standard handles on files. A file size limit has no
// Windows counterpart; a test that needs one stays on Linux.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  // Unsupported options throw instead of being ignored, so a test cannot pass without the
  // condition it asked for.
  if (options.file_size_limit) throw std::runtime_error("no file size limit for a child on Windows");
  if (options.stdout_to != Stdout::Captured) throw std::runtime_error("standard output is captured on Windows");
  ScratchDir capture;
  const std::filesystem::path out_file = capture / "stdout";
  const std::filesystem::path err_file = capture / "stderr";
  const std::filesystem::path in_file = options.stdin_file ? *options.stdin_file : capture / "empty";
  if (!options.stdin_file) write_bytes(in_file, {});

  std::wstring command = fixtures::quoted_argument(program.native());
  for (const std::string& arg : args) command += L" " + fixtures::quoted_argument(utf8_path(arg).native());
  // CreateProcessW gets no environment block below, so the child inherits this process's
  // variables; they must be set before it starts.
  for (const std::string& assignment : options.env) ::_putenv(assignment.c_str());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(in_file, false);
  startup.hStdOutput = inheritable(out_file, true);
  startup.hStdError = inheritable(err_file, true);
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
  // The child has its own inherited handles by now. Closing comes before the check so that a
  // failed start releases them too.
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) ::CloseHandle(handle);
  if (!started) throw std::runtime_error("cannot start " + program.string());
  const DWORD limit = options.time_limit_seconds ? *options.time_limit_seconds * 1000 : INFINITE;
  bool ended = ::WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0;
  // Termination is only requested by the first call, so the second wait lets the process really
  // end before its files are read.
  if (!ended) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // The environment additions were for the child only.
  for (const std::string& assignment : options.env) {
    ::_putenv((assignment.substr(0, assignment.find('=') + 1)).c_str());
  }

  RunResult result;
  result.status = ended ? static_cast<int>(code) : -1;
  const auto out_bytes = read_bytes(out_file);
  const auto err_bytes = read_bytes(err_file);
  result.out.assign(out_bytes.begin(), out_bytes.end());
  result.err.assign(err_bytes.begin(), err_bytes.end());
  return result;
}

#else

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  ScratchDir capture;
  const std::filesystem::path out_file = capture / "stdout";
  const std::filesystem::path err_file = capture / "stderr";
  const std::string in_file = options.stdin_file ? options.stdin_file->string() : "/dev/null";

  // The strings are all in place before pointers to them are taken, since a growing vector would
  // move them. execv needs the closing null.
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int terminal = -1;
  std::string terminal_name;
  if (options.stdout_to == Stdout::Terminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) throw std::runtime_error("no pty");
    terminal_name = ::ptsname(terminal);
  }
  int gone_reader[2] = {-1, -1};
  // The read end is closed before the fork, so the child does not inherit a reader that would keep
  // the pipe alive.
  if (options.stdout_to == Stdout::ClosedPipe) {
    if (::pipe(gone_reader) != 0) throw std::runtime_error("pipe failed");
    ::close(gone_reader[0]);
  }

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open(in_file.c_str(), O_RDONLY);
    int out = -1;
    switch (options.stdout_to) {
      case Stdout::Captured: out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
      case Stdout::Terminal: out = ::open(terminal_name.c_str(), O_WRONLY | O_NOCTTY); break;
      case Stdout::ClosedPipe: out = gone_reader[1]; break;
      case Stdout::Full: out = ::open("/dev/full", O_WRONLY); break;
      case Stdout::Closed: out = ::open("/dev/null", O_WRONLY); break;
    }
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and buffered output copied from the test process. A failed
    // setup or execv thus shows up as status 127.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // Descriptor 1 is closed only now; /dev/null merely served to pass the check above.
    if (options.stdout_to == Stdout::Closed) ::close(STDOUT_FILENO);
    // An ignored signal stays ignored across execv, so a write past the limit fails with EFBIG
    // instead of killing the program.
    if (options.file_size_limit) {
      // The limit covers the captured report too; callers keep it above a report's size.
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    // putenv keeps the pointer itself; the strings live until execv copies them, and the parent's
    // environment is untouched.
    for (const std::string& assignment : options.env) ::putenv(const_cast<char*>(assignment.c_str()));
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (gone_reader[1] >= 0) ::close(gone_reader[1]);
  int wait_status = 0;
  if (options.time_limit_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*options.time_limit_seconds);
    // WNOHANG returns 0 while the child runs, so this polls every 10 ms. After a kill the second
    // waitpid collects the child and its signal status.
    while (::waitpid(child, &wait_status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &wait_status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  // The master side stays open until the child has ended, because closing it earlier would hang up
  // the child's terminal.
  if (terminal >= 0) ::close(terminal);
  RunResult result;
  // An exit with 3 gives 3; death by a signal, including the time limit's SIGKILL, gives -1.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  // Only the Captured case creates this file; for the other destinations out stays empty.
  const auto out_bytes = std::filesystem::exists(out_file) ? read_bytes(out_file) : std::vector<std::uint8_t>{};
  const auto err_bytes = read_bytes(err_file);
  result.out.assign(out_bytes.begin(), out_bytes.end());
  result.err.assign(err_bytes.begin(), err_bytes.end());
  return result;
}

#endif

}  // namespace tavimoro::cli::testing
