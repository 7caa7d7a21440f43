// A batch stopped with Ctrl+C or a kill: what was written stays, nothing half-written does.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support.h"
#include "tavimoro/jpeg.h"

namespace tavimoro::cli {
namespace {

using testing::folder_entries;
using testing::ScratchDir;

// Keeps the names that begin with a dot, in the order given; such an entry in the output folder is
// the test's sign of an output still being written.
std::vector<std::string> hidden(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  std::copy_if(names.begin(), names.end(), std::back_inserter(found),
               [](const std::string& n) { return n.starts_with("."); });
  return found;
}

TEST(CliInterrupt, AStoppedBatchLeavesNoTemporaryFiles) {
  ScratchDir dir;
  RgbImage photo(600, 800);
  photo.pixels.assign(photo.pixels.size(), 170);
  testing::write_bytes(dir / "p.jpg", encode_jpeg(photo, 90));
  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directory(out);

  std::vector<std::string> text{TAVIMORO_CLI_PROGRAM,
                                "--out-dir",
                                out.string(),
                                "--make",
                                "online,pdf,jpeg",
                                "--top",
                                "300,200",
                                "--chin",
                                "300,500",
                                "--jobs",
                                "4"};
  // Four hundred entries of one photo keep the program busy long enough for a signal to land in
  // mid-batch.
  for (int i = 0; i < 400; ++i) text.push_back((dir / "p.jpg").string());
  std::vector<char*> argv;
  // The pointers lead into the strings of text, so text must not change from here on; execv needs
  // the null at the end.
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  for (const int signal : {SIGINT, SIGTERM}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Stopped while an output is being written.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls without a pause, since a temporary name may exist just briefly. Both rounds share the
    // folder, so a dot name left by SIGINT would end the second wait at once.
    while (hidden(folder_entries(out)).empty() && std::chrono::steady_clock::now() < give_up) {
    }
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // True when the signal itself ended the child: cleaning up and then calling exit is not
    // enough. An ended child still accepts kill until waitpid, so an early finish, or the 127
    // after a failed execv, shows up here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ": the program ended by itself";
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(hidden(folder_entries(out)), std::vector<std::string>{}) << "signal " << signal;
  }
}

}  // namespace
}  // namespace tavimoro::cli
