#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/data_dir.h"
#include "scoped_env.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, TakesTheFirstOfAppdataXdgDataHomeHomeAndTheTemporaryFolder) {
  struct Case {
    const char* appdata;
    const char* xdg_data_home;
    const char* home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/roaming", "/data", "/home/u", "/roaming/Brennwick/Tavimoro"},
      {nullptr, "/data", "/home/u", "/data/Brennwick/Tavimoro"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      // An empty value would put the folder under the working directory; it counts as unset.
      {"", "", "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      // So does a value that is not valid Unicode.
      {"/roaming/\xff", "/data/\xc3", "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      {nullptr, nullptr, "/home/\xe9", fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
      {nullptr, nullptr, nullptr, fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
  };
  for (const Case& c : cases) {
    const ScopedEnv appdata("APPDATA", c.appdata);
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(data_dir(), c.expected) << (c.appdata ? c.appdata : "-") << " " << (c.xdg_data_home ? c.xdg_data_home : "-");
  }
}

}  // namespace
}  // namespace tavimoro
