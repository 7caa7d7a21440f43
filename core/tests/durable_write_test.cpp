/*
 * Exercises write_file_durably on real files in a scratch folder: plain replacement, failures,
 * links, FIFOs, devices, permissions and owners, and the clean-up of temporary files. Most tests
 * put OLD in place, write NEW, then compare both the content and the full folder listing, so a
 * forgotten temporary file fails them as surely as wrong bytes do. Steps that need a process
 * limit, a deadly signal or a dead process number run in a forked child, which leaves the test
 * process itself unharmed.
 */
#include "tavimoro/durable_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavimoro {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The two differ in length as well as content, so a mix of old and new bytes cannot pass for
// either.
const Bytes OLD{'o', 'l', 'd'};
const Bytes NEW{'n', 'e', 'w', '!'};

class DurableWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and test name keep tests that run at the same time out of each other's
    // folders. What an earlier process with the same number left behind is cleared first.
    dir_ = fs::temp_directory_path() / ("tavimoro-durable-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that cannot be opened reads as empty, so comparing with OLD or NEW also proves that the
  // file exists.
  static Bytes read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void put(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Sorted, because directory_iterator gives no fixed order; expected lists must be sorted too.
  // Hidden names are included, which is how leftover temporary files show up.
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(DurableWrite, WritesANewFileAndReplacesAnOldOne) {
  const Bytes bytes(100'000, 7);
  ASSERT_TRUE(write_file_durably(dir_ / "a.jpg", bytes));
  EXPECT_EQ(read(dir_ / "a.jpg"), bytes);

  put(dir_ / "b.jpg", OLD);
  ASSERT_TRUE(write_file_durably(dir_ / "b.jpg", NEW));
  EXPECT_EQ(read(dir_ / "b.jpg"), NEW);
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a.jpg", "b.jpg"}));

  // A new file gets the ordinary mode, not the private one of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The mask can only be read by setting it, hence the two umask calls. With a mask of 022, the
  // expected mode is 0644.
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "a.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // A name at the file system's limit still leaves room for the temporary name.
  const std::string longest(255 - 4, 'n');
  // 251 letters and the four of ".pdf" make 255 bytes, so a temporary name built by adding to the
  // full name would be too long.
  ASSERT_TRUE(write_file_durably(dir_ / (longest + ".pdf"), NEW));
  EXPECT_EQ(read(dir_ / (longest + ".pdf")), NEW);
}

TEST_F(DurableWrite, FailuresLeaveTheOldFileAndNothingElse) {
  // The parent folder "no" does not exist, and the write is expected to report that rather than
  // create it.
  const auto missing_folder = write_file_durably(dir_ / "no" / "a.jpg", OLD);
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory");

  // A folder as the target is refused before anything is written.
  fs::create_directory(dir_ / "taken");
  put(dir_ / "taken" / "inside", OLD);
  const auto folder = write_file_durably(dir_ / "taken", OLD);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"taken"});
  EXPECT_EQ(read(dir_ / "taken" / "inside"), OLD);
}

TEST_F(DurableWrite, AWriteThatRunsOutOfSpaceKeepsTheOldFile) {
  put(dir_ / "a.pdf", OLD);
  // The file size limit stands in for a full disk; it is set in a child so the test process keeps none.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The 10,000 bytes written below cross this limit partway. SIGXFSZ has to be ignored, or it
    // would kill the child before the write could return an error.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    // The child reports through its exit code, 0 for the expected error. It leaves with _exit so
    // that it runs neither the rest of the test program nor TearDown, which would delete the
    // folder the parent still checks.
    const auto result = write_file_durably(dir_ / "a.pdf", Bytes(10'000, 1));
    ::_exit(!result && result.error() == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(dir_ / "a.pdf"), OLD);
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"a.pdf"});
}

TEST_F(DurableWrite, AFixedTemporaryNameIsReusedAndCleanedUp) {
  put(dir_ / "settings.json", OLD);
  // The leftover is much longer than NEW: were it reused without being emptied, thousands of x
  // would follow the four new bytes.
  put(dir_ / "settings.json.tmp", Bytes(10'000, 'x'));
  ASSERT_TRUE(write_file_durably(dir_ / "settings.json", NEW, "settings.json.tmp"));
  EXPECT_EQ(read(dir_ / "settings.json"), NEW);
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});

  // A folder in the temporary file's place fails the write and keeps the old file.
  fs::create_directory(dir_ / "settings.json.tmp");
  const auto blocked = write_file_durably(dir_ / "settings.json", OLD, "settings.json.tmp");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Is a directory");
  EXPECT_EQ(read(dir_ / "settings.json"), NEW);

  // Nor is a link planted under the temporary name written through.
  fs::remove(dir_ / "settings.json.tmp");
  // Holds OLD while the write carries NEW, so a write through the link would show in this file.
  put(dir_ / "elsewhere", OLD);
  fs::create_symlink(dir_ / "elsewhere", dir_ / "settings.json.tmp");
  EXPECT_FALSE(write_file_durably(dir_ / "settings.json", NEW, "settings.json.tmp"));
  EXPECT_EQ(read(dir_ / "elsewhere"), OLD);
}

TEST_F(DurableWrite, ALinkIsFollowedAndStaysALink) {
  fs::create_directories(dir_ / "real");
  fs::create_directories(dir_ / "links");
  put(dir_ / "real" / "photo.jpg", OLD);
  // The relative target counts from the links folder, not from the working directory, so the
  // writer has to resolve it against the place of the link.
  fs::create_symlink("../real/photo.jpg", dir_ / "links" / "photo.jpg");
  fs::create_symlink("photo.jpg", dir_ / "links" / "again.jpg");  // a chain of two

  ASSERT_TRUE(write_file_durably(dir_ / "links" / "again.jpg", NEW));
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "photo.jpg"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "again.jpg"));
  EXPECT_EQ(read(dir_ / "real" / "photo.jpg"), NEW);
  // The temporary file went beside the real file, and away again.
  EXPECT_EQ(entries(dir_ / "real"), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(entries(dir_ / "links"), (std::vector<std::string>{"again.jpg", "photo.jpg"}));

  // A link to nothing yet creates the file it names.
  fs::create_symlink("../real/new.pdf", dir_ / "links" / "new.pdf");
  // The link dangles at this point, so a check that follows it finds no file, yet the write must
  // create real/new.pdf and not replace the link.
  ASSERT_TRUE(write_file_durably(dir_ / "links" / "new.pdf", NEW));
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "new.pdf"));
  EXPECT_EQ(read(dir_ / "real" / "new.pdf"), NEW);

  // A loop is refused, a link to a folder too.
  fs::create_symlink("loop-b", dir_ / "links" / "loop-a");
  fs::create_symlink("loop-a", dir_ / "links" / "loop-b");
  const auto loop = write_file_durably(dir_ / "links" / "loop-a", NEW);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "Too many levels of symbolic links");
  fs::create_directory_symlink("../real", dir_ / "links" / "folder");
  EXPECT_FALSE(write_file_durably(dir_ / "links" / "folder", NEW));
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "folder"));
}

TEST_F(DurableWrite, AFifoIsWrittenIntoNotReplaced) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("pipe", dir_ / "out");  // as /dev/stdout leads to a pipe
  const Bytes bytes(200'000, 3);             // more than a pipe holds at once
  for (const fs::path& target : {fifo, dir_ / "out"}) {
    Bytes received;
    // Opening a FIFO blocks until the other end is opened too, so the reader needs a thread of its
    // own. Its loop ends when read returns 0, once the writer has closed its end.
    std::thread reader([&] {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      std::uint8_t chunk[65536];
      for (ssize_t got; fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        received.insert(received.end(), chunk, chunk + got);
      if (fd >= 0) ::close(fd);
    });
    const auto written = write_file_durably(target, bytes);
    // Joined before any assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the program. It also makes received complete before it is
    // compared.
    reader.join();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(received, bytes) << target;
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "out"));
}

TEST_F(DurableWrite, ACharacterDeviceIsWrittenIntoNotReplaced) {
  // A node of its own for the null device, so a failure cannot touch the system's.
  const fs::path device = dir_ / "null";
  // Making device nodes takes a privilege that ordinary users lack, so the test is skipped without
  // it and not failed.
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
  }
  fs::create_symlink("null", dir_ / "link-to-null");
  for (const fs::path& target : {device, dir_ / "link-to-null"}) {
    const auto written = write_file_durably(target, NEW);
    ASSERT_TRUE(written) << written.error();
    struct stat info {};
    // Looks at the node itself in both rounds, since a replaced device would be a regular file
    // holding NEW.
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << target;
  }
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"link-to-null", "null"}));
}

TEST_F(DurableWrite, AReplacedFileKeepsItsPermissionsAndOwner) {
  put(dir_ / "real.jpg", OLD);
  fs::create_symlink("real.jpg", dir_ / "link.jpg");
  // target is the path handed to the writer and replaced is the file whose mode and content must
  // come out right; they differ only for the link.
  struct Case {
    const char* name;
    fs::path target;
    std::optional<std::string> temporary_name;
    fs::path replaced;
  };
  const Case cases[] = {
      {"plain", dir_ / "photo.jpg", std::nullopt, dir_ / "photo.jpg"},
      {"fixed temporary name", dir_ / "settings.json", "settings.json.tmp", dir_ / "settings.json"},
      {"through a link", dir_ / "link.jpg", std::nullopt, dir_ / "real.jpg"},
  };
  for (const Case& c : cases) {
    // 0444 shows that a file without write permission is still replaced, and keeps that mode. 0604
    // and 0755 contain bits that a common umask or a private temporary file would not give.
    for (const mode_t mode : {0600, 0640, 0604, 0755, 0444}) {
      // Creates the file in the first round only; later rounds replace the result of the round
      // before, after chmod has given it the next mode.
      if (!fs::exists(c.replaced)) put(c.replaced, OLD);
      ASSERT_EQ(::chmod(c.replaced.c_str(), mode), 0);
      const auto written =
          c.temporary_name ? write_file_durably(c.target, NEW, *c.temporary_name) : write_file_durably(c.target, NEW);
      ASSERT_TRUE(written) << c.name << ": " << written.error();
      struct stat info {};
      ASSERT_EQ(::stat(c.replaced.c_str(), &info), 0);
      // The wider mask 07777 also catches set-user-ID, set-group-ID or sticky bits that should not
      // have appeared.
      EXPECT_EQ(info.st_mode & 07777, mode) << c.name;
      EXPECT_EQ(read(c.replaced), NEW) << c.name;
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.jpg"));

  // Someone else's file in a folder this process may write: only root may hand the new file to them.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  put(dir_ / "theirs.jpg", OLD);
  // User and group get different numbers, so swapping them would be noticed.
  ASSERT_EQ(::chown((dir_ / "theirs.jpg").c_str(), 4242, 4343), 0);
  ASSERT_TRUE(write_file_durably(dir_ / "theirs.jpg", NEW));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "theirs.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4242u);
  EXPECT_EQ(info.st_gid, 4343u);
}

// The hidden temporary files of this folder.
std::vector<std::string> temporaries(const std::vector<std::string>& names) {
  std::vector<std::string> hidden;
  std::copy_if(names.begin(), names.end(), std::back_inserter(hidden),
               [](const std::string& n) { return n.starts_with("."); });
  return hidden;
}

TEST_F(DurableWrite, AnInterruptLeavesNoTemporaryFileBehind) {
  // 32 MiB keeps each temporary file around long enough for the parent to see it and send the
  // signal in the middle of a write.
  const Bytes big(32u << 20, 9);
  for (const int signal : {SIGINT, SIGTERM}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      remove_temporary_files_on_interrupt();
      // Never ends by itself, so the child can only leave through the signal.
      for (;;) (void)write_file_durably(dir_ / "photo.jpg", big);
    }
    // The signal goes in while a temporary file is there.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls without sleeping, to keep the gap between seeing the file and sending the signal
    // short. After 20 seconds it goes on anyway, so a child that never writes cannot hang the
    // test.
    while (temporaries(entries(dir_)).empty() && std::chrono::steady_clock::now() < give_up) {
    }
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ended by the signal itself, which a shell shows as 128 + its number.
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
    EXPECT_EQ(WTERMSIG(status), signal);
    // photo.jpg may or may not exist by now, depending on whether a write was completed, so only
    // the hidden names are compared.
    EXPECT_EQ(temporaries(entries(dir_)), std::vector<std::string>{}) << "signal " << signal;
  }
}

TEST_F(DurableWrite, TemporaryFilesOfKilledWritesAreRemovedByTheNextWriteThere) {
  // A process number that is surely free: a child that has ended and been waited for.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  // The wait matters: an ended child keeps its process number until it is waited for, and would
  // still seem to be there.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);

  put(dir_ / "elsewhere", OLD);
  // A name counts as stale only with a leading dot, a file name, ".tmp-", a process number that is
  // no longer in use and two more numbers at the very end. The cases marked false each break one
  // part of that, or have a fitting name on something that must not be removed.
  const struct {
    std::string name;
    char kind;  // f file, d folder, l link, p FIFO, k file locked by a writer, o someone else's file
    bool stale;
  } cases[] = {
      {".photo.jpg.tmp-" + dead + "-0-123456", 'f', true},
      {".IMG 0001 (2).pdf.tmp-" + dead + "-17-9", 'f', true},
      {".photo.jpg.tmp-1-0-123456", 'f', false},  // its process runs
      {"photo.jpg.tmp-" + dead + "-0-1", 'f', false},
      {".photo.jpg.tmp-" + dead + "-0", 'f', false},
      {".photo.jpg.tmp-" + dead + "-x-1", 'f', false},
      {".photo.jpg.tmp-" + dead + "-0-1.jpg", 'f', false},
      {".tmp-" + dead + "-0-1", 'f', false},
      {".folder.tmp-" + dead + "-0-1", 'd', false},
      {".link.tmp-" + dead + "-0-1", 'l', false},
      {".pipe.tmp-" + dead + "-0-1", 'p', false},
      {".written.tmp-" + dead + "-0-1", 'k', false},
      {".theirs.tmp-" + dead + "-0-1", 'o', false},
  };
  std::vector<int> held;
  // Starts with the files that are there in any case; the loop adds the names that must survive.
  std::vector<std::string> kept{"elsewhere", "new.jpg"};
  for (const auto& c : cases) {
    const fs::path path = dir_ / c.name;
    if (c.kind == 'd') fs::create_directory(path);
    if (c.kind == 'l') fs::create_symlink("elsewhere", path);
    if (c.kind == 'p') {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (c.kind == 'f' || c.kind == 'k' || c.kind == 'o') put(path, OLD);
    if (c.kind == 'k') {
      // The lock belongs to this open descriptor, so a second open of the same file conflicts with
      // it even within one process. The descriptor stays open until the checks are done, because
      // closing it would release the lock.
      held.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
    }
    // Without root the file cannot be given away. It then stays an ordinary stale file of this
    // user, which the write is expected to remove, so it is not added to kept.
    if (c.kind == 'o' && (::geteuid() != 0 || ::chown(path.c_str(), 4242, 4242) != 0)) continue;
    if (!c.stale) kept.push_back(c.name);
  }
  // The target's name is unrelated to the leftovers, so the clean-up has to cover the folder and
  // not just earlier writes of the same file.
  ASSERT_TRUE(write_file_durably(dir_ / "new.jpg", NEW));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(dir_), kept);
  // The stale-looking link points here, so following it during the clean-up would have harmed this
  // file.
  EXPECT_EQ(read(dir_ / "elsewhere"), OLD);
  for (const int fd : held) ::close(fd);
}

}  // namespace
}  // namespace tavimoro
