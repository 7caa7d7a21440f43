#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/crash.h"
#include "base/log.h"
#include "../../core/tests/scoped_env.h"
#include "posix_compat.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;

// A fatal signal's apology comes from the program started again, which here is this test binary: it
// answers before main runs any test, as the program's own main does first thing.
[[maybe_unused]] const bool started_as_crash_report = [] {
  if (show_crash_report_if_asked()) std::exit(0);
  return false;
}();

std::vector<std::string> log_lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(std::min<std::size_t>(line.size(), 21)));
  return lines;
}

// A data folder of its own with the log installed in it, and no display, so the crash dialog cannot show
// and falls back to standard error at once. Death tests fork (the default style), so the child writes to
// the same log.
class Crash : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // A death test starts this program again to run the test's body: both must find the same folder.
    dir = fs::temp_directory_path() /
          (std::string("tavimoro-crash-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
#else
    std::string pattern = (fs::temp_directory_path() / "tavimoro-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
#endif
    xdg.emplace("XDG_DATA_HOME", dir.c_str());
    install_file_logger(log_path());
  }
  void TearDown() override {
    install_file_logger({});
    xdg.reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  ScopedEnv appdata{"APPDATA", nullptr};
  ScopedEnv display{"DISPLAY", nullptr};
  ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
  std::optional<ScopedEnv> xdg;
};

TEST(PanicText, NamesThePlaceOnlyAPanicKnows) {
  const unsigned line = __LINE__ + 1;
  const auto panic = std::make_exception_ptr(Panic("handles out of the photo"));
  EXPECT_EQ(panic_text(panic), "panic at " __FILE__ ":" + std::to_string(line) + ": handles out of the photo");
  EXPECT_EQ(panic_text(std::make_exception_ptr(std::out_of_range("vector::at"))), "panic at unknown:0: vector::at");
  EXPECT_EQ(panic_text(std::make_exception_ptr(42)), "panic at unknown:0: ");
  EXPECT_EQ(panic_text(nullptr), "panic at unknown:0: ");
}

TEST_F(Crash, LogsTheMessageAndApologisesInTheEnvironmentsLanguage) {
  struct Case {
    const char* lang;
    const char* system_locales;
    std::string apology;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "en_US",
       "Hoppla, Tavimoro muss wegen eines Fehlers schließen. Nichts wurde gesendet. Details in dieser Datei:"},
      // No language in LANG: the system's interface language decides.
      {"C", "fr_CA,de",
       "Oups, Tavimoro a rencontré un souci et doit se fermer. Rien n'a été envoyé. Détails dans ce fichier :"},
      {"C", "ja_JP",
       "Oops, Tavimoro hit a snag and needs to close. Nothing was sent anywhere. Details are in this log file:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const ScopedEnv lang("LANG", c.lang);
    const ScopedEnv locales("SDL_PREFERRED_LOCALES", c.system_locales);
    ::testing::internal::CaptureStderr();
    crash_report("window system error: no display");
    const std::string shown = ::testing::internal::GetCapturedStderr();
#ifdef _WIN32
    // There the apology goes to a message box, which Wine without a display answers at once, and the
    // system's language is Windows' own setting.
    static_cast<void>(shown);
#else
    EXPECT_EQ(shown, "Tavimoro: " + c.apology + "\n\n" + log_path().string() + "\n");
#endif
    EXPECT_EQ(log_lines(log_path()).back(), "ERROR window system error: no display");
  }
}

TEST_F(Crash, AFailingStartedThreadReportsAndEndsAlone) {
  unsigned line = 0;
  ::testing::internal::CaptureStderr();
  std::thread failing = start_thread([&line] {
    line = __LINE__ + 1;
    throw Panic("worker failed");
  });
  failing.join();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log_lines(log_path()).back(), "ERROR panic at " __FILE__ ":" + std::to_string(line) + ": worker failed");

  int result = 0;
  start_thread([value = std::make_unique<int>(7), &result] { result = *value; }).join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(log_lines(log_path()).size(), 1u);
}

// Only the failing process's own start counts: a mark that some other program left in the environment
// is cleared and the program starts as usual.
TEST_F(Crash, AMarkNotLeftByTheParentStartsNoReport) {
  for (const char* mark : {"1", "", "not a number", "4294967297"}) {
    SCOPED_TRACE(mark);
#ifdef _WIN32
    // The mark is read from the process's own environment block, not the C runtime's copy.
    const std::wstring wide(mark, mark + std::char_traits<char>::length(mark));
    ::SetEnvironmentVariableW(L"TAVIMORO_CRASH_REPORT", wide.c_str());
#else
    ::setenv("TAVIMORO_CRASH_REPORT", mark, 1);
#endif
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(show_crash_report_if_asked());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
#ifdef _WIN32
    EXPECT_EQ(::GetEnvironmentVariableW(L"TAVIMORO_CRASH_REPORT", nullptr, 0), 0u);
#else
    EXPECT_EQ(std::getenv("TAVIMORO_CRASH_REPORT"), nullptr);
#endif
  }
}

TEST_F(Crash, AnUncaughtExceptionReportsOnceAndEndsTheProcess) {
#ifdef _WIN32
  const auto aborted = ::testing::ExitedWithCode(3);  // the C runtime's abort
#else
  const auto aborted = ::testing::KilledBySignal(SIGABRT);
#endif
  EXPECT_EXIT(
      {
        install_panic_handler();
        std::thread([] { throw std::runtime_error("out of memory for the photo"); }).join();
      },
      aborted, "");
  // The abort that ends the process is not a second failure.
  const std::vector<std::string> expected{"ERROR panic at unknown:0: out of memory for the photo"};
  EXPECT_EQ(log_lines(log_path()), expected);
}

#ifndef _WIN32  // signals; the Windows form follows
TEST_F(Crash, AFatalSignalWritesOneLineShowsTheApologyAndTakesItsDefaultAction) {
  // No display: the apology lands on standard error, which the report's own process shares.
  const ScopedEnv lang("LANG", "de_DE.UTF-8");
  for (const int signal_number : {SIGSEGV, SIGFPE, SIGABRT}) {
    EXPECT_EXIT(
        {
          install_panic_handler();
          std::raise(signal_number);
        },
        ::testing::KilledBySignal(signal_number),
        "^Tavimoro: Hoppla, Tavimoro muss wegen eines Fehlers schlie.*\n\n" + log_path().string() + "\n$");
  }
  const std::vector<std::string> expected{"ERROR fatal signal SIGSEGV", "ERROR fatal signal SIGFPE",
                                          "ERROR fatal signal SIGABRT"};
  EXPECT_EQ(log_lines(log_path()), expected);
}
#endif

#ifdef _WIN32
// An access violation reaches the unhandled-exception filter: one error line with the exception's code,
// and the process ends with that code as its status.
TEST_F(Crash, AnUnhandledExceptionWritesOneLineAndEndsWithItsCode) {
  EXPECT_EXIT(
      {
        install_panic_handler();
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
      },
      ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
  const std::vector<std::string> expected{"ERROR fatal exception 0xC0000005"};
  EXPECT_EQ(log_lines(log_path()), expected);
}
#endif

}  // namespace
}  // namespace tavimoro
