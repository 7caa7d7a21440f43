#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "storage/settings.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A process killed at any point of a save leaves settings.json holding either the content before the
// save or after it, never a mixture or an empty file.
TEST(SettingsDurability, KilledSaveLeavesTheOldOrTheNewFile) {
  const fs::path folder = fs::temp_directory_path() / ("tavimoro-durability-" + std::to_string(::getpid()));
  fs::remove_all(folder);

  Settings first;
  first.lang = Lang::En;
  first.spec = "us-passport";
  Settings second;
  second.lang = Lang::De;
  second.theme = Theme::Dark;
  second.spec = "cn-visa";
  // Long enough that writing it takes several system calls' worth of pages.
  std::string long_dir = "/";
  while (long_dir.size() < 64 * 1024) long_dir += "Fotos/";
  second.last_dir = long_dir;
  const std::string first_bytes = *serialize_settings(first);
  const std::string second_bytes = *serialize_settings(second);
  ASSERT_TRUE(save_settings_to(folder, first));

  // Kill times spread over a few save durations, so that most kills land inside a save.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(save_settings_to(folder, i % 2 == 0 ? second : first));
  const auto save_time = (std::chrono::steady_clock::now() - start) / 10;
  const auto longest_wait = std::clamp<std::chrono::nanoseconds>(save_time * 4, std::chrono::microseconds(200),
                                                                 std::chrono::milliseconds(10));

  std::mt19937 random(12345);
  std::uniform_int_distribution<long long> wait_ns(0, longest_wait.count());
  std::string previous = read_bytes(folder / "settings.json");
  int changes = 0;
  for (int kill_round = 0; kill_round < 300; ++kill_round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) (void)save_settings_to(folder, n % 2 == 0 ? second : first);
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(wait_ns(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string now = read_bytes(folder / "settings.json");
    ASSERT_TRUE(now == first_bytes || now == second_bytes)
        << "after kill " << kill_round << ": " << now.size() << " bytes: " << now.substr(0, 200);
    if (now != previous) ++changes;
    previous = now;
  }
  // Otherwise the children never got to save and the loop proved nothing.
  EXPECT_GT(changes, 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tavimoro
