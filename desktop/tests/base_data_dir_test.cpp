#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/data_dir.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;

// Sets (or, for nullptr, removes) a variable and puts back the old value on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
