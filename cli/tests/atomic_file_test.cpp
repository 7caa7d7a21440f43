#include "atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

namespace tavimoro::cli {
namespace {

using testing::folder_entries;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

const std::vector<std::uint8_t> OLD{'o', 'l', 'd'};

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOne) {
  ScratchDir dir;
  const std::vector<std::uint8_t> bytes(100'000, 7);
  ASSERT_TRUE(write_file_atomic(dir / "a.jpg", bytes));
  EXPECT_EQ(read_bytes(dir / "a.jpg"), bytes);

  write_bytes(dir / "b.jpg", OLD);
  ASSERT_TRUE(write_file_atomic(dir / "b.jpg", std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(read_bytes(dir / "b.jpg"), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));

  // A new file gets the ordinary mode, not the private one of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, FailuresLeaveNothingBehind) {
  ScratchDir dir;
  const auto missing_folder = write_file_atomic(dir / "no" / "a.jpg", OLD);
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory");

  // A folder in the way of the rename: the temporary file must go again.
  std::filesystem::create_directory(dir / "taken");
  write_bytes(dir / "taken" / "inside", OLD);
  EXPECT_FALSE(write_file_atomic(dir / "taken", OLD));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_bytes(dir / "taken" / "inside"), OLD);
}

TEST(AtomicFile, AWriteThatRunsOutOfSpaceKeepsTheOldFile) {
  ScratchDir dir;
  write_bytes(dir / "a.pdf", OLD);
  // The file size limit stands in for a full disk; it is set in a child so the test process keeps none.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    const auto result = write_file_atomic(dir / "a.pdf", std::vector<std::uint8_t>(10'000, 1));
    ::_exit(!result && result.error() == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(dir / "a.pdf"), OLD);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.pdf"});
}

}  // namespace
}  // namespace tavimoro::cli
