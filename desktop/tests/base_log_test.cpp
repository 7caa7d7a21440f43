/*
 * Checks the program's log, from the text of a single line to the rotation of the whole file. Most
 * tests choose a file with install_file_logger, write through the log calls and then read the
 * result back from disk. The chosen file is state shared by the whole process, so the fixture
 * resets it after each test. Rotation is a separate step that runs before the log is installed.
 * Paths that cannot serve as a log must cost only the records, not the program.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "hostile_files.h"
#include "posix_compat.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Whole seconds convert implicitly to the clock's finer time points, so the table can add
// milliseconds to the result.
sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Binary mode keeps carriage returns visible. A file that cannot be opened reads as empty text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The final line feed adds no empty entry, but a message with a line feed inside would count as
// two lines.
std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "YYYY-MM-DD HH:MM:SSZ " in front of the level.
bool has_timestamp(std::string_view line) {
  // Each 'd' stands for a digit, and other characters must match exactly. The shape is 21
  // characters long, which is where the offset 21 in the tests below comes from. Ranges are not
  // checked: an hour of 99 would pass.
  constexpr std::string_view SHAPE = "dddd-dd-dd dd:dd:ddZ ";
  if (line.size() < SHAPE.size()) return false;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    // The cast matters because isdigit is undefined for negative char values.
    const bool fits = SHAPE[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == SHAPE[i];
    if (!fits) return false;
  }
  return true;
}

// Gives each test its own temporary folder. The logger is detached before the folder is deleted,
// so the next test does not start with a log in a folder that is gone.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavimoro-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    install_file_logger({});  // no file: later records go nowhere
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST(FormatLogLine, WritesUtcSecondsPaddedLevelAndTheMessageUnchanged) {
  struct Case {
    system_clock::time_point when;
    LogLevel level;
    std::string_view message;
    std::string_view line;
  };
  // The level is padded to five characters and followed by a blank, so messages line up and an
  // empty one still leaves "ERROR " before the line feed.
  const Case cases[] = {
      {utc(2026, 3, 3, 8, 5, 9), LogLevel::Info, "Tavimoro 0.1.0 starting",
       "2026-03-03 08:05:09Z INFO  Tavimoro 0.1.0 starting\n"},
      // Fractions are cut, never rounded up into the next second (or day).
      {utc(2024, 2, 29, 23, 59, 59) + 999ms, LogLevel::Warn, "two\nlines", "2024-02-29 23:59:59Z WARN  two\nlines\n"},
      {utc(2100, 3, 1, 0, 0, 0), LogLevel::Error, "", "2100-03-01 00:00:00Z ERROR \n"},
      {utc(2000, 12, 31, 13, 0, 7), LogLevel::Error, "disk full", "2000-12-31 13:00:07Z ERROR disk full\n"},
      // A clock before 1970 writes the epoch.
      {utc(1969, 12, 31, 23, 59, 59) + 500ms, LogLevel::Info, "early", "1970-01-01 00:00:00Z INFO  early\n"},
      {utc(1901, 6, 15, 12, 0, 0), LogLevel::Info, "early", "1970-01-01 00:00:00Z INFO  early\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_log_line(c.when, c.level, c.message), c.line);
}

TEST_F(LogFile, WritesErrorWarnAndInfoButNeverDebugOrTrace) {
  const fs::path file = dir / "logs" / "tavimoro.log";
  install_file_logger(file);  // makes the missing folder too
  log_record(LogLevel::Trace, "trace");
  log_error("error");
  log_record(LogLevel::Debug, "debug");
  log_warn("warn");
  log_info("info");
  log_error_from_signal("fatal signal SIGSEGV");
  // Read without flush_log, so the records must already be in the file when the log calls return.
  const std::vector<std::string> lines = read_lines(file);
  // Stops the test on a wrong count, since the loop below indexes the four expected tails by line.
  ASSERT_EQ(lines.size(), 4u);
  const std::string_view tails[] = {"ERROR error", "WARN  warn", "INFO  info", "ERROR fatal signal SIGSEGV"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(has_timestamp(lines[i])) << lines[i];
    EXPECT_EQ(lines[i].substr(21), tails[i]);
  }
  // A file opened in text mode on Windows would turn each line feed into a carriage return and
  // line feed.
  EXPECT_EQ(read_file(file).find('\r'), std::string::npos);
}

TEST_F(LogFile, KeepsLinesOfConcurrentThreadsWhole) {
  const fs::path file = dir / "tavimoro.log";
  install_file_logger(file);
  constexpr int THREADS = 4;
  constexpr int LINES = 300;
  const std::string padding(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // The number is copied because the loop goes on changing it; the padding can be shared, since
    // the threads are joined before it goes.
    threads.emplace_back([t, &padding] {
      for (int i = 0; i < LINES; ++i) log_info("thread " + std::to_string(t) + " " + padding);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> lines = read_lines(file);
  ASSERT_EQ(lines.size(), std::size_t{THREADS * LINES});
  for (const std::string& line : lines) {
    // After the 21 characters of the timestamp come 13 of "INFO  thread ", the thread's digit at
    // position 34 and a blank, so a whole line has 21 + 15 + 300 = 336 characters. Mixed or torn
    // lines fail on length or padding.
    ASSERT_TRUE(has_timestamp(line) && line.size() == 21 + 15 + padding.size() &&
                line.substr(21, 14) == "INFO  thread " + line.substr(34, 1) && line.ends_with(" " + padding))
        << line;
  }
}

TEST_F(LogFile, DropsRecordsWhenTheFileCannotBeOpened) {
  fs::create_directories(dir / "a folder");
  std::ofstream(dir / "a file") << "not a folder";
  // The first path is itself a folder; the second needs a folder where a file already stands, so
  // its parent cannot be made.
  for (const fs::path& file : {dir / "a folder", dir / "a file" / "logs" / "tavimoro.log"}) {
    install_file_logger(file);
    log_info("lost");
    flush_log();
    log_error_from_signal("lost too");
  }
  EXPECT_TRUE(fs::is_directory(dir / "a folder"));
  EXPECT_TRUE(fs::is_empty(dir / "a folder"));
  EXPECT_EQ(read_file(dir / "a file"), "not a folder");
}

#ifndef _WIN32  // FIFOs and links to devices are Linux's
// A log that is no regular file is no log: the program runs without one rather than wait on a FIFO for
// a reader, and where links are refused a planted one leads nowhere.
TEST_F(LogFile, TakesOnlyARegularFileAndNeverWaitsOnWhatItFinds) {
  const fs::path victim = dir / "someone else's file";
  std::ofstream(victim) << "theirs\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    platform::Links links;
  };
  // The first two follow links, so there the kind of file found must rule it out; the last two
  // must be refused for being links.
  const Case cases[] = {
      {"a FIFO nobody reads", [](const fs::path& file) { ASSERT_TRUE(make_fifo(file)); }, platform::Links::Follow},
      {"a link to a device", [](const fs::path& file) { fs::create_symlink("/dev/null", file); },
       platform::Links::Follow},
      {"a link where links are refused", [&](const fs::path& file) { fs::create_symlink(victim, file); },
       platform::Links::Refuse},
      {"a link to a missing file where links are refused",
       [&](const fs::path& file) { fs::create_symlink(dir / "not yet there", file); }, platform::Links::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "tavimoro.log";
    // Removes the link or FIFO of the previous case itself, not what a link points to.
    fs::remove(file);
    c.plant(file);
    // Opening a FIFO for writing normally blocks until a reader comes, so the call runs under a
    // time limit and a hang becomes a failed check.
    const auto installed = unless_it_hangs<bool>(
        [file, links = c.links] {
          install_file_logger(file, links);
          return true;
        },
        file);
    EXPECT_TRUE(installed) << "still opening the log after " << HANG_BOUND.count() << " s";
    log_info("lost");
    log_error_from_signal("lost too");
    EXPECT_EQ(read_file(victim), "theirs\n");
    // Opening through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(dir / "not yet there"));
    install_file_logger({});
  }
}
#endif

TEST_F(LogFile, RotatesOnlyAFileLargerThanAMillionBytesReplacingOldLog) {
  struct Case {
    std::uintmax_t size;
    bool rotated;
  };
  // The two sizes sit on either side of the limit: exactly a million bytes stays, one more is
  // rotated.
  for (const Case c : {Case{1'000'000, false}, Case{1'000'001, true}}) {
    SCOPED_TRACE(c.size);
    const fs::path logs = dir / std::to_string(c.size);
    fs::create_directories(logs);
    const fs::path file = logs / "tavimoro.log";
    // One long line of exactly the wanted size, line feed included, so the line counts below tell
    // whether it stayed.
    std::ofstream(file, std::ios::binary) << std::string(c.size - 1, 'a') << '\n';
    std::ofstream(logs / "old.log", std::ios::binary) << "an older generation\n";

    rotate_log(file);
    install_file_logger(file);
    log_info("Tavimoro 0.1.0 starting");

    const std::vector<std::string> lines = read_lines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(" INFO  Tavimoro 0.1.0 starting"));
    if (c.rotated) {
      EXPECT_EQ(lines.size(), 1u);
      // The size of the old log alone: the earlier generation was replaced, not added to.
      EXPECT_EQ(fs::file_size(logs / "old.log"), c.size);
    } else {
      EXPECT_EQ(lines.size(), 2u);
      EXPECT_EQ(read_file(logs / "old.log"), "an older generation\n");
    }
    // Just the log and old.log; no further generation or temporary file may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(logs), fs::directory_iterator()), 2);
  }
}

TEST_F(LogFile, RotationIgnoresAMissingLog) {
  // On a first start there is nothing to rotate, and no file may be created either.
  rotate_log(dir / "tavimoro.log");
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace tavimoro
