/*
 * Checks settings at two levels: the parser on plain strings, and loading and saving on real
 * files. A fixture test puts bytes or an obstacle in its own folder, calls load or save, then
 * compares the record, the bytes on disk and the logged warnings. warnings() reads whatever
 * log_file_ names, so a test that switches logs must set that member and reinstall the logger
 * together. A load that cannot use the file falls back to defaults, while a failed save returns an
 * error and logs it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "hostile_files.h"
#include "../../core/tests/scoped_env.h"
#include "storage/settings.h"
#include "tavimoro/specs.h"

namespace tavimoro {

// Readable failure messages: the fields as the file would hold them, plus the schema read.
void PrintTo(const Settings& settings, std::ostream* out) {
  // The schema is printed on its own because serialize_settings writes 1 whatever the record
  // holds; two records differing only there would otherwise print alike.
  const auto bytes = serialize_settings(settings);
  *out << "schema " << settings.schema << " " << (bytes ? *bytes : "(unwritable: " + bytes.error() + ")");
}

namespace {

namespace fs = std::filesystem;
using namespace std::literals;

// A file that does not exist reads as an empty string, so warnings() also works before anything
// has been logged.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The length comes from the view, so NUL bytes reach the file. The stream closes on return, which
// puts the bytes in place before the caller loads them.
void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test with the process log pointed into it. LANG=C leaves the language to the
// operating-system stand-in, which answers German so that a detected language is recognisable.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps parallel test processes apart and the counter keeps tests within
    // one process apart. A later process can get the same number again, hence the removal of
    // leftovers below.
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() /
              ("tavimoro-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    log_file_ = folder_ / "test.log";
    install_file_logger(log_file_);
  }
  void TearDown() override {
    // The log is pointed away first, so that it no longer names a file inside the folder about to
    // be deleted.
    install_file_logger(fs::path());
    fs::remove_all(folder_);
  }

  // The messages of the warning lines logged so far, without their time stamp.
  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    std::istringstream log(read_bytes(log_file_));
    for (std::string line; std::getline(log, line);) {
      // The marker is eight characters long, counting both trailing spaces, so at + 8 is where the
      // message starts: "…Z WARN  saving settings: x" gives "saving settings: x". Lines of other
      // levels lack the marker and are skipped.
      const std::size_t at = line.find("Z WARN  ");
      if (at != std::string::npos) lines.push_back(line.substr(at + 8));
    }
    return lines;
  }

  Settings load() const {
    // German differs from the default result of the locale functions, English, so a German record
    // shows that this callback was asked.
    return load_settings_from(folder_, [] { return Lang::De; });
  }
  fs::path file() const { return folder_ / "settings.json"; }

  // "C" is shorter than the two letters detect_lang compares, so it falls through to the callback.
  // Because LANG is set, LC_ALL from the developer's own environment is not consulted.
  ScopedEnv lang_{"LANG", "C"};
  fs::path folder_;
  fs::path log_file_;
};

Settings defaults_with(Lang lang) {
  Settings settings;
  settings.lang = lang;
  return settings;
}

TEST_F(SettingsTest, NoFileGivesDefaultsSilentlyAndCreatesNothing) {
  EXPECT_EQ(load(), defaults_with(Lang::De));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(SettingsTest, FolderNamedLikeTheFileCountsAsUnreadable) {
  // A folder is passed over silently, unlike the pipes and device links further down, which log
  // one warning.
  fs::create_directory(file());
  EXPECT_EQ(load(), defaults_with(Lang::De));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(SettingsTest, LanguageFromTheEnvironmentWhenTheFileHasNone) {
  // Overrides the fixture's LANG for this test. A null language is no error: it asks for
  // detection, and "fr" from the environment wins over the German callback.
  const ScopedEnv french("LANG", "fr_CA.UTF-8");
  write_bytes(file(), R"({"lang": null, "theme": "Light"})");
  const Settings settings = load();
  EXPECT_EQ(settings.lang, Lang::Fr);
  EXPECT_EQ(settings.theme, Theme::Light);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(SettingsTest, MalformedFileGivesAllDefaultsAndOneWarning) {
  struct Case {
    std::string_view content;
    std::string_view warning;
  };
  // Each of the first two cases also holds one valid field, which must be dropped with the bad
  // one: "Es" beside an unknown look still ends in German. In the last case the object takes 28
  // bytes, so the NUL sits at offset 28; the sv suffix keeps the bytes after it.
  const Case cases[] = {
      {R"({"lang": "Es", "theme": "Blue"})",
       R"(settings.json unreadable (theme: unknown look "Blue"); using defaults)"},
      {R"({"theme": "Dark", "lang": "en"})",
       R"(settings.json unreadable (lang: unknown language "en"); using defaults)"},
      {R"({"theme": "Dark", "theme": "Dark"})", R"(settings.json unreadable (duplicate key "theme"); using defaults)"},
      // The JSON reader alone stops at a NUL byte and would take the object before it.
      {"{\"lang\":\"De\",\"theme\":\"Dark\"}\0garbage"sv,
       "settings.json unreadable (NUL byte at offset 28); using defaults"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A log per case means the comparison below sees this case's warning alone, not those of
    // earlier rounds.
    log_file_ = folder_ / ("case" + std::to_string(round++) + ".log");
    install_file_logger(log_file_);
    write_bytes(file(), c.content);
    EXPECT_EQ(load(), defaults_with(Lang::De));
    EXPECT_EQ(warnings(), std::vector<std::string>{std::string(c.warning)});
  }
}

#ifndef _WIN32  // FIFOs and links to devices are Linux's
// None of these may hold up the start: they are looked at, never waited on or read to their end.
TEST_F(SettingsTest, NoRegularFileOrOneOverTheCapGivesDefaultsAndOneWarning) {
  const std::string valid = R"({"lang": "Es", "theme": "Dark"})";
  // Trailing spaces are valid JSON whitespace, so size alone decides the outcome: the 31-byte
  // object gets 65505 spaces to reach 65536. The size must not be below that of the object, or the
  // unsigned subtraction wraps.
  const auto padded = [&valid](std::size_t size) { return valid + std::string(size - valid.size(), ' '); };
  Settings spanish_dark = defaults_with(Lang::Es);
  spanish_dark.theme = Theme::Dark;
  const std::string not_regular = "settings.json unreadable (not a regular file); using defaults";
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    Settings expected;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a FIFO nobody writes to",
       [](const fs::path& file) { ASSERT_TRUE(make_fifo(file)); },
       defaults_with(Lang::De),
       {not_regular}},
      {"a link to /dev/zero",
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       defaults_with(Lang::De),
       {not_regular}},
      {"a link to /dev/urandom",
       [](const fs::path& file) { fs::create_symlink("/dev/urandom", file); },
       defaults_with(Lang::De),
       {not_regular}},
      {"a link to /dev/null",
       [](const fs::path& file) { fs::create_symlink("/dev/null", file); },
       defaults_with(Lang::De),
       {not_regular}},
      {"valid, one byte over the cap",
       [&](const fs::path& file) { write_bytes(file, padded(SETTINGS_MAX_BYTES + 1)); },
       defaults_with(Lang::De),
       {"settings.json unreadable (larger than 65536 bytes); using defaults"}},
      {"valid, exactly the cap",
       [&](const fs::path& file) { write_bytes(file, padded(SETTINGS_MAX_BYTES)); },
       spanish_dark,
       {}},
      {"a link to a valid file",
       [&](const fs::path& file) {
         // In an ordinary data folder a link to a regular file is followed. The temporary-folder
         // test below expects the opposite.
         write_bytes(folder_ / "elsewhere.json", valid);
         fs::create_symlink(folder_ / "elsewhere.json", file);
       },
       spanish_dark,
       {}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_file_ = folder_ / ("case" + std::to_string(round++) + ".log");
    install_file_logger(log_file_);
    // Clears what the previous case made. Creating a link over an existing name fails, and writing
    // through a leftover link would reach its target; remove deletes the link itself.
    fs::remove(file());
    c.make(file());
    // The folder is captured by copy, so the load does not depend on the fixture object if it
    // outlasts the time bound.
    const auto loaded = unless_it_hangs<Settings>(
        [folder = folder_] { return load_settings_from(folder, [] { return Lang::De; }); }, file());
    if (!loaded) {
      ADD_FAILURE() << "still loading after " << HANG_BOUND.count() << " s";
      // Without a result there is nothing to dereference, and the remaining cases still get their
      // turn.
      continue;
    }
    EXPECT_EQ(*loaded, c.expected);
    EXPECT_EQ(warnings(), c.warnings);
  }
}
#endif

TEST_F(SettingsTest, SyntaxErrorWarningCarriesTheParserMessage) {
  write_bytes(file(), "{\"lang\": \"Es\"");
  EXPECT_EQ(load(), defaults_with(Lang::De));
  const auto lines = warnings();
  // Stops here unless there is exactly one line, since lines[0] is read next. Only the two ends
  // are compared, as the middle is the JSON parser's own wording.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("settings.json unreadable (parse error at line 1")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("); using defaults")) << lines[0];
}

TEST_F(SettingsTest, UnknownSpecIdIsKeptAsStoredAndTheFileUntouched) {
  const std::string content = R"({"spec": "xx-none"})";
  write_bytes(file(), content);
  const Settings settings = load();
  EXPECT_EQ(settings.spec, "xx-none");
  // The fallback happens when the id is looked up, not when it is loaded, so the stored id
  // survives in the record.
  EXPECT_EQ(resolve_spec(settings.spec).id, "us-passport");
  EXPECT_EQ(read_bytes(file()), content);
  EXPECT_TRUE(warnings().empty());
}

TEST(ParseSettings, AcceptsEveryKeyInAnyOrderAndSkipsUnknownOnes) {
  struct Case {
    std::string_view content;
    Settings expected;
  };
  Settings full;
  full.schema = 7;
  full.lang = Lang::Pt;
  full.theme = Theme::Dark;
  full.spec = "uk-passport";
  full.last_dir = fs::path(u8"C:\\Users\\Zoë");
  Settings window_and_light;
  window_and_light.theme = Theme::Light;
  Settings nested_same_names;
  nested_same_names.spec = "";
  const Case cases[] = {
      {"{}", Settings{}},
      {" \n{ }\n\t", Settings{}},
      {R"({"last_dir": "C:\\Users\\Zoë", "spec": "uk-passport", "theme": "Dark", "lang": "Pt", "schema": 7})", full},
      {R"({"window": 3, "theme": "Light"})", window_and_light},
      {R"({"lang": null, "spec": null, "last_dir": null})", Settings{}},
      {R"({"schema": -0})", Settings{}},
      // The same key in different objects, or at different depths, is not a duplicate.
      {R"({"spec": "", "x": {"spec": 1, "y": [{"a": 1}, {"a": 2}]}})", nested_same_names},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_settings(c.content);
    ASSERT_TRUE(parsed.has_value()) << c.content << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.content;
  }
  // The largest 32-bit value is accepted; 4294967296, one more, is among the rejected cases below.
  EXPECT_EQ(parse_settings(R"({"schema": 4294967295})")->schema, 4294967295u);
}

// Deep nesting in an unknown key is refused before it can exhaust the stack; ordinary depth is fine.
TEST(ParseSettings, BoundsTheNestingDepth) {
  // Builds an unknown key with the given nesting, followed by a known one: two levels of brackets
  // give {"x": [[1]], "theme": "Dark"}. Reading Dark back proves that parsing went on past the
  // nest.
  const auto nested = [](std::size_t levels, std::string_view open, std::string_view close) {
    std::string text = R"({"x": )";
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text + R"(, "theme": "Dark"})";
  };
  EXPECT_EQ(parse_settings(nested(100, "[", "]"))->theme, Theme::Dark);
  EXPECT_EQ(parse_settings(nested(100, R"({"a": )", "}"))->theme, Theme::Dark);
  // 200 levels are just past the limit of 128; 200000 show that the refusal comes early instead of
  // after descending all the way.
  for (std::size_t levels : {200u, 200000u}) {
    EXPECT_EQ(parse_settings(nested(levels, "[", "]")).error(), "nested deeper than 128 levels");
    EXPECT_EQ(parse_settings(nested(levels, R"({"a": )", "}")).error(), "nested deeper than 128 levels");
  }
}

TEST(ParseSettings, RejectsMalformedContent) {
  // Several cases sit right beside accepted ones: null is refused for theme but allowed for lang,
  // spec and last_dir, and 1.0 is refused as a schema though its value is whole. Unknown keys are
  // skipped but must still be well formed, so a duplicate inside "x" or a number too large for a
  // double fails the whole text.
  const std::string_view cases[] = {
      "",
      "  \n\t ",
      "{\"theme\": \"Dark\"",
      "{} x",
      "{}{}",
      "[]",
      "null",
      R"({"lang": "Fr", "lang": "Fr"})",
      R"({"x": {"a": 1, "a": 2}})",
      R"({"x": [1, {"deep": {"k": 0, "k": 0}}]})",
      R"({"theme": "Blue"})",
      R"({"theme": "dark"})",
      R"({"theme": null})",
      R"({"lang": "en"})",
      R"({"lang": "EN"})",
      R"({"lang": 0})",
      R"({"schema": "1"})",
      R"({"schema": -1})",
      R"({"schema": 1.0})",
      R"({"schema": 4294967296})",
      R"({"window": 1e999})",
      R"({"spec": 5})",
      R"({"last_dir": true})",
      R"({"last_dir": ["/home"]})",
      "{\"spec\": \"\xff\"}",
      R"({"spec": "\ud800"})",
      "{\"theme\": \"Dark\",}",
      "{}\0"sv,
      "{\"theme\": \"Dark\"}\0 \n"sv,
      "{\"spec\": \"us-\0passport\"}"sv,
  };
  for (std::string_view content : cases) {
    const auto parsed = parse_settings(content);
    EXPECT_FALSE(parsed.has_value()) << content;
    if (!parsed) {
      // The message ends up between the brackets of the "unreadable" warning, so it must say
      // something.
      EXPECT_FALSE(parsed.error().empty()) << content;
    }
  }
}

// Compared byte for byte: two-space indent, this key order, null for an absent value and no
// newline at the end.
const std::string ENGLISH_DEFAULTS =
    "{\n"
    "  \"schema\": 1,\n"
    "  \"lang\": \"En\",\n"
    "  \"theme\": \"System\",\n"
    "  \"spec\": \"us-passport\",\n"
    "  \"last_dir\": null\n"
    "}";

// The record that is written as ENGLISH_DEFAULTS. Its schema keeps the initial value while the
// file says 1, so a test that loads it back must set schema to 1 before comparing.
Settings english_defaults() {
  Settings settings;
  settings.lang = Lang::En;
  settings.spec = "us-passport";
  return settings;
}

TEST_F(SettingsTest, WritesTheExactFileShape) {
  Settings settings = english_defaults();
  ASSERT_TRUE(save_settings_to(folder_, settings));
  EXPECT_EQ(read_bytes(file()), ENGLISH_DEFAULTS);

  settings.theme = Theme::Dark;
  ASSERT_TRUE(save_settings_to(folder_, settings));
  EXPECT_EQ(read_bytes(file()),
            "{\n  \"schema\": 1,\n  \"lang\": \"En\",\n  \"theme\": \"Dark\",\n  \"spec\": \"us-passport\",\n"
            "  \"last_dir\": null\n}");

  // Backslashes doubled, other text as UTF-8; schema is always written as 1.
  settings.schema = 0;
  settings.lang = Lang::Es;
  // An empty optional is written as null; the key is not left out.
  settings.spec.reset();
  settings.last_dir = fs::path(u8"C:\\Users\\Zoë \"x\"");
  ASSERT_TRUE(save_settings_to(folder_, settings));
  EXPECT_EQ(read_bytes(file()),
            "{\n  \"schema\": 1,\n  \"lang\": \"Es\",\n  \"theme\": \"Dark\",\n  \"spec\": null,\n"
            "  \"last_dir\": \"C:\\\\Users\\\\Zoë \\\"x\\\"\"\n}");
  // The temporary file must not outlive a successful save.
  EXPECT_FALSE(fs::exists(folder_ / "settings.json.tmp"));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(SettingsTest, SavedSettingsLoadBackUnchanged) {
  Settings settings;
  // Matches what the file will hold; any other number would come back as 1 and fail the
  // comparison.
  settings.schema = 1;
  settings.lang = Lang::Fr;
  settings.theme = Theme::Light;
  settings.spec = "cn-visa";
  settings.last_dir = folder_ / "Photos d'été";
  // Neither level exists yet, so the save has to create both. The callback below answers English,
  // so French can only have come from the file.
  const fs::path nested = folder_ / "a" / "b";
  ASSERT_TRUE(save_settings_to(nested, settings));
  EXPECT_EQ(load_settings_from(nested, [] { return Lang::En; }), settings);
}

TEST_F(SettingsTest, LeftoverTemporaryFileIsOverwritten) {
  // Longer than the new content, so a save that did not truncate would leave a tail of x behind.
  write_bytes(folder_ / "settings.json.tmp", std::string(10000, 'x'));
  ASSERT_TRUE(save_settings_to(folder_, english_defaults()));
  EXPECT_EQ(read_bytes(file()), ENGLISH_DEFAULTS);
  EXPECT_FALSE(fs::exists(folder_ / "settings.json.tmp"));
}

// Root ignores permissions, so the temporary file is blocked by a folder of its name instead.
TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndLogsOneWarning) {
  write_bytes(file(), ENGLISH_DEFAULTS);
  fs::create_directory(folder_ / "settings.json.tmp");
  Settings settings = english_defaults();
  settings.theme = Theme::Dark;
  const auto saved = save_settings_to(folder_, settings);
  ASSERT_FALSE(saved.has_value());
  // The error names the temporary file, which shows that the save failed there, before
  // settings.json was replaced.
  EXPECT_NE(saved.error().find("settings.json.tmp"), std::string::npos) << saved.error();
  EXPECT_EQ(read_bytes(file()), ENGLISH_DEFAULTS);
  EXPECT_EQ(warnings(), std::vector<std::string>{"saving settings: " + saved.error()});
}

TEST_F(SettingsTest, FolderThatCannotBeCreatedFailsTheSave) {
  // A regular file cannot be a parent folder, so creating "inner" fails even for root.
  write_bytes(folder_ / "blocker", "");
  const auto saved = save_settings_to(folder_ / "blocker" / "inner", english_defaults());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(warnings(), std::vector<std::string>{"saving settings: " + saved.error()});
}

#ifndef _WIN32  // a Windows name is wide text, always Unicode
TEST_F(SettingsTest, FolderThatIsNotUnicodeFailsTheSave) {
  write_bytes(file(), ENGLISH_DEFAULTS);
  Settings settings = english_defaults();
  // A Linux path can hold any bytes but NUL, and these two are never valid in UTF-8. Such a path
  // has no JSON form, so the save is refused and the old file stays.
  settings.last_dir = fs::path("/home/\xff\xfe");
  const auto saved = save_settings_to(folder_, settings);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "last_dir is not valid Unicode");
  EXPECT_EQ(read_bytes(file()), ENGLISH_DEFAULTS);
  EXPECT_EQ(warnings(), std::vector<std::string>{"saving settings: last_dir is not valid Unicode"});
}
#endif

TEST_F(SettingsTest, DefaultFolderFollowsTheDataFolderRule) {
  const ScopedEnv no_appdata("APPDATA", nullptr);
  {
#ifdef _WIN32
    const ScopedEnv xdg("XDG_DATA_HOME", "C:\\data");
    EXPECT_EQ(settings_path(), fs::path("C:\\data\\Brennwick\\Tavimoro\\settings.json"));
#else
    // Only the path is computed here, so /data need not exist. The block ends this override before
    // the next one points into the test folder, where files really are written.
    const ScopedEnv xdg("XDG_DATA_HOME", "/data");
    EXPECT_EQ(settings_path(), fs::path("/data/Brennwick/Tavimoro/settings.json"));
#endif
  }
  const ScopedEnv xdg("XDG_DATA_HOME", folder_);
  Settings settings = english_defaults();
  settings.schema = 1;
  settings.theme = Theme::Light;
  ASSERT_TRUE(save_settings(settings));
  EXPECT_TRUE(fs::is_regular_file(folder_ / "Brennwick" / "Tavimoro" / "settings.json"));
  EXPECT_EQ(load_settings([] { return Lang::De; }), settings);
}

#ifndef _WIN32  // permission bits and symbolic links
// Without a home folder the data folder lies in the temporary folder, which every user can write to.
TEST_F(SettingsTest, InTheTemporaryFolderOnlyTheUsersOwnPrivateFolderIsReadOrWritten) {
  const ScopedEnv no_appdata("APPDATA", nullptr);
  const ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  const ScopedEnv no_home("HOME", nullptr);
  // With the other three variables unset, the data folder falls back to the temporary folder,
  // which TMPDIR moves into the test's own.
  const ScopedEnv temporary("TMPDIR", folder_.c_str());
  const fs::path company = folder_ / "Brennwick";
  const fs::path app = company / "Tavimoro";
  const auto os_language = [] { return Lang::De; };
  Settings dark = english_defaults();
  dark.schema = 1;
  dark.theme = Theme::Dark;

  // Another user's doing, as far as this user can tell: a folder open to everyone.
  fs::create_directories(app);
  fs::permissions(company, fs::perms::all);
  const std::string planted = R"({"theme": "Light", "last_dir": "/home/someone/else"})";
  write_bytes(app / "settings.json", planted);
  // Neither the planted theme nor its last_dir gets through. The load is silent: the warning
  // expected below is the save's alone.
  EXPECT_EQ(load_settings(os_language), defaults_with(Lang::De));
  EXPECT_FALSE(save_settings(dark));
  EXPECT_EQ(read_bytes(app / "settings.json"), planted);
  EXPECT_EQ(warnings(), std::vector<std::string>{"saving settings: " + company.string() + " is open to other users"});

  // The folders once private: the file is read and written, but never through a link.
  fs::permissions(company, fs::perms::owner_all);
  // Both levels are made private, since create_directories gave this one whatever the process's
  // file mode mask allows.
  fs::permissions(app, fs::perms::owner_all);
  fs::remove(app / "settings.json");
  ASSERT_TRUE(save_settings(dark));
  EXPECT_EQ(load_settings(os_language), dark);
  // The content stays valid and was loaded a moment ago, so only the link can explain the defaults
  // that follow.
  fs::rename(app / "settings.json", folder_ / "elsewhere.json");
  fs::create_symlink(folder_ / "elsewhere.json", app / "settings.json");
  EXPECT_EQ(load_settings(os_language), defaults_with(Lang::De));
  // The refused save's warning is still in this log, so only the newest line is compared.
  EXPECT_EQ(warnings().back(), "settings.json unreadable (not a regular file); using defaults");

  // None there yet: made private on the first save.
  fs::remove_all(company);
  // Starts with no folders at all; both levels must then end up with exactly the owner's read,
  // write and search bits (0700), whatever the mask.
  ASSERT_TRUE(save_settings(dark));
  for (const fs::path& folder : {company, app}) {
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
}
#endif

}  // namespace
}  // namespace tavimoro
