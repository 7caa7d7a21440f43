#pragma once
// The user's few persisted choices, in data_dir / "settings.json".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/lang.h"
#include "platform/files.h"

namespace tavimoro {

enum class Theme : std::uint8_t { System, Light, Dark };

// "System", "Light", "Dark", as the settings file writes them.
std::string_view theme_id(Theme theme);
std::optional<Theme> theme_from_id(std::string_view id);

struct Settings {
  std::uint32_t schema = 0;  // read but not used; always written as 1
  std::optional<Lang> lang;  // absent: chosen from the environment
  Theme theme = Theme::System;
  std::optional<std::string> spec;                // a SpecId as stored, not yet resolved
  std::optional<std::filesystem::path> last_dir;  // absent: dialogs open in their own default folder

  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_TEMP_NAME = "settings.json.tmp";
// The file holds five short values; anything larger is not a settings file and is not read.
inline constexpr std::size_t SETTINGS_MAX_BYTES = 64 * 1024;

// data_dir / "settings.json".
std::filesystem::path settings_path();

// The file's JSON, strictly: keys in any order and unknown keys skipped, but a duplicated key (at any
// depth), a wrong type, an unknown language or look name, or anything after the object is an error.
std::expected<Settings, std::string> parse_settings(std::string_view bytes);

// The file's exact bytes: the five keys in order, two-space indent, no final line feed. Fails when
// last_dir is not valid Unicode.
std::expected<std::string, std::string> serialize_settings(const Settings& settings);

// Never fails. A missing or unreadable file (or a folder of that name) gives the defaults silently;
// malformed content, a file larger than SETTINGS_MAX_BYTES or one that is no regular file (a FIFO, a
// device) gives the defaults and one warning line, without waiting on it or reading it to its end. A
// missing language is then detected from the environment, with os_language as the last resort (see
// detect_lang). `spec` is left as stored: resolve_spec picks the row. In the temporary folder the file
// is read only from the user's own private folder, and never through a link.
Settings load_settings(const std::function<Lang()>& os_language);
Settings load_settings_from(const std::filesystem::path& folder, const std::function<Lang()>& os_language,
                            platform::Links links = platform::Links::Follow);

// Creates the folder (privately in the temporary folder, see create_data_folder), writes settings.json.tmp
// beside the file, flushes it to disk and renames it over settings.json, so the old file stays whole
// until the new one is. On failure logs the one warning line itself and returns the same text; the
// caller only carries on.
std::expected<void, std::string> save_settings(const Settings& settings);
std::expected<void, std::string> save_settings_to(const std::filesystem::path& folder, const Settings& settings);

}  // namespace tavimoro
