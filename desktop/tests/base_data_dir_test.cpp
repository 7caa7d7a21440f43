#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "base/data_dir.h"
#include "../../core/tests/scoped_env.h"
#include "posix_compat.h"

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
#ifdef _WIN32
  // Absolute there means with a drive; the environment is wide text, so bytes that are not UTF-8 cannot
  // be put there.
  const Case cases[] = {
      {"C:\\roaming", "C:\\data", "C:\\home\\u", "C:\\roaming\\Brennwick\\Tavimoro"},
      {nullptr, "C:\\data", "C:\\home\\u", "C:\\data\\Brennwick\\Tavimoro"},
      {nullptr, "\\data", "C:\\home\\u", "C:\\home\\u\\.local\\share\\Brennwick\\Tavimoro"},
      {nullptr, "./data", nullptr, fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
      {"", "", "C:\\home\\u", "C:\\home\\u\\.local\\share\\Brennwick\\Tavimoro"},
      // A name that no ANSI code page spells comes through the wide environment whole.
      {"C:\\Users\\\xe7\x85\xa7", nullptr, nullptr, fs::path(u8"C:\\Users\\照\\Brennwick\\Tavimoro")},
      {nullptr, nullptr, nullptr, fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
  };
#else
  const Case cases[] = {
      {"/roaming", "/data", "/home/u", "/roaming/Brennwick/Tavimoro"},
      {nullptr, "/data", "/home/u", "/data/Brennwick/Tavimoro"},
      // The XDG rule: a relative value is ignored, or the folder would move with the working directory.
      {nullptr, "data", "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      {nullptr, "./data", nullptr, fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      // An empty value would put the folder under the working directory; it counts as unset.
      {"", "", "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      // So does a value that is not valid Unicode.
      {"/roaming/\xff", "/data/\xc3", "/home/u", "/home/u/.local/share/Brennwick/Tavimoro"},
      {nullptr, nullptr, "/home/\xe9", fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
      {nullptr, nullptr, nullptr, fs::temp_directory_path() / "Brennwick" / "Tavimoro"},
  };
#endif
  for (const Case& c : cases) {
    const ScopedEnv appdata("APPDATA", c.appdata);
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    const ScopedEnv home("HOME", c.home);
    // Windows' temporary folder ends in a separator, so it is compared with the whole data folder.
    EXPECT_EQ(locate_data_dir().in_temporary_folder,
              c.expected == fs::temp_directory_path() / "Brennwick" / "Tavimoro");
    EXPECT_EQ(data_dir(), c.expected) << (c.appdata ? c.appdata : "-") << " "
                                      << (c.xdg_data_home ? c.xdg_data_home : "-");
  }
}

// Without a home the folder lies in the temporary folder, where other users can make folders and links
// before this user does.
class DataFolderInTemp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavimoro-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    temp = pattern;
#ifdef _WIN32
    temporary.emplace("TMP", temp);  // what GetTempPathW reads first
#else
    temporary.emplace("TMPDIR", temp.c_str());
#endif
    ASSERT_TRUE(locate_data_dir().in_temporary_folder);
  }
  void TearDown() override {
    temporary.reset();
    fs::remove_all(temp);
  }
  fs::path temp;
  ScopedEnv appdata{"APPDATA", nullptr};
  ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
  ScopedEnv home{"HOME", nullptr};
  std::optional<ScopedEnv> temporary;
};

TEST_F(DataFolderInTemp, CreatesEveryLevelPrivateAndAcceptsItAgain) {
  ASSERT_TRUE(create_data_folder("logs"));
  for (const fs::path& folder :
       {temp / "Brennwick", temp / "Brennwick" / "Tavimoro", temp / "Brennwick" / "Tavimoro" / "logs"}) {
#ifdef _WIN32
    // There the folder's access list comes from the user's own temporary folder.
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
#else
    EXPECT_EQ(fs::symlink_status(folder).permissions(), fs::perms::owner_all) << folder;
#endif
  }
  EXPECT_TRUE(create_data_folder("logs"));
  EXPECT_TRUE(create_data_folder());
}

#ifndef _WIN32  // permission bits, chown and symbolic links
TEST_F(DataFolderInTemp, RefusesAFolderThatIsNotTheUsersOwnPrivateOne) {
  const fs::path company = temp / "Brennwick";
  const fs::path app = company / "Tavimoro";
  struct Case {
    const char* name;
    std::function<bool()> plant;  // false: cannot be set up here
    std::string error;
  };
  const Case cases[] = {
      {"open to others",
       [&] {
         fs::create_directories(app);
         fs::permissions(company, fs::perms::owner_all);
         fs::permissions(app, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         return true;
       },
       app.string() + " is open to other users"},
      {"a link to someone's folder",
       [&] {
         fs::create_directory(company, temp);
         fs::permissions(company, fs::perms::owner_all);
         fs::create_directory(temp / "theirs");
         fs::create_directory_symlink(temp / "theirs", app);
         return true;
       },
       app.string() + " is a link"},
      {"a file", [&] { return static_cast<bool>(std::ofstream(company) << "in the way"); },
       company.string() + " is not a folder"},
      {"another user's",
       [&] {
         fs::create_directory(company);
         fs::permissions(company, fs::perms::owner_all);
         return ::chown(company.c_str(), 65534, 65534) == 0;  // needs root
       },
       company.string() + " belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(company);
    fs::remove_all(temp / "theirs");
    if (!c.plant()) {
      std::cout << "not checked: " << c.name << "\n";
      continue;
    }
    const auto made = create_data_folder("logs");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), c.error);
    EXPECT_FALSE(fs::exists(temp / "theirs" / "logs"));
  }
}
#endif

// Elsewhere the folder is the user's own business: a shared one is used as it is.
TEST(DataFolder, OutsideTheTemporaryFolderCreatesOrdinaryFolders) {
  std::string pattern = (fs::temp_directory_path() / "tavimoro-data-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  const ScopedEnv appdata("APPDATA", nullptr);
  const ScopedEnv xdg("XDG_DATA_HOME", base.c_str());
  fs::create_directories(base / "Brennwick");
  fs::permissions(base / "Brennwick", fs::perms::all);
  EXPECT_TRUE(create_data_folder("logs"));
  EXPECT_TRUE(fs::is_directory(base / "Brennwick" / "Tavimoro" / "logs"));
  fs::remove_all(base);
}

}  // namespace
}  // namespace tavimoro
