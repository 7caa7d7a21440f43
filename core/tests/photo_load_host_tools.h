#pragma once
// The programs that make test files (heif-enc, exiftool) are Linux programs. A Linux test runs them
// from PATH; a Windows test under Wine runs the Linux host's own, named by their Linux paths, with
// every file handed to them named as the host sees it. On Windows proper there are none.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavimoro::fixtures {

// The program's path as run_host_program takes it, or nothing when the host has no such program.
std::optional<std::string> host_program(const std::string& name);

// A file or folder of the test's, as the host's programs name it.
std::string host_path(const std::filesystem::path& path);

struct HostRun {
  int status = -1;  // the exit status, or -1 when the program could not run or did not exit normally
  std::string err;  // its standard error; standard output is thrown away
};

// Runs a program of host_program's with its arguments and waits for it (two minutes at most).
HostRun run_host_program(const std::string& program, const std::vector<std::string>& args);

#ifdef _WIN32
// One argument quoted for a Windows command line, as the C runtime's parser reads it back (and Wine,
// splitting one into a Linux program's arguments): backslashes before a quote doubled.
std::wstring quoted_argument(const std::wstring& arg);
#endif

}  // namespace tavimoro::fixtures
