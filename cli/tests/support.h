#pragma once
// Helpers shared by the cli tests: a scratch folder per test, files, and runs of the built program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimoro::cli::testing {

// A fresh folder, removed again when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);
std::vector<std::string> folder_entries(const std::filesystem::path& folder);  // sorted names

// The system's texts for a missing file and for a missing folder on the way to one, as the program
// reports them; the same on Linux, and Windows' own (Wine's wording differs from Windows') there.
std::string missing_file_text();
std::string missing_folder_text();

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Where the child's standard output goes: captured into RunResult::out, or one of the places a
// program's output can end up outside a test.
enum class Stdout : std::uint8_t {
  Captured,
  Terminal,    // a pseudo-terminal that nobody reads
  ClosedPipe,  // a pipe whose reader has gone (EPIPE)
  Full,        // /dev/full (ENOSPC)
  Closed,      // no descriptor 1 at all (EBADF)
};

struct RunOptions {
  std::optional<std::filesystem::path> stdin_file;  // default: /dev/null
  Stdout stdout_to = Stdout::Captured;
  // Past this the child is killed and the run reports status -1, so a program that blocks fails the
  // test instead of hanging it.
  std::optional<unsigned> time_limit_seconds;
  std::optional<std::uint64_t> file_size_limit;  // RLIMIT_FSIZE for the child, with SIGXFSZ ignored
  std::vector<std::string> env;                  // NAME=value added to the environment
};

// Runs program with args, its output captured, and waits for it.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

}  // namespace tavimoro::cli::testing
