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

namespace tavimoro {

enum class Theme : std::uint8_t { System, Light, Dark };

// "System", "Light", "Dark", as the settings file writes them.
std::string_view theme_id(Theme theme);
std::optional<Theme> theme_from_id(std::string_view id);

struct Settings {
  std::uint32_t schema = 0;                       // read but not used; always written as 1
  std::optional<Lang> lang;                       // absent: chosen from the environment
  Theme theme = Theme::System;
  std::optional<std::string> spec;                // a SpecId as stored, not yet resolved
  std::optional<std::filesystem::path> last_dir;  // absent: dialogs open in their own default folder

  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_TEMP_NAME = "settings.json.tmp";

// data_dir / "settings.json".
std::filesystem::path settings_path();

// The file's JSON, strictly: keys in any order and unknown keys skipped, but a duplicated key (at any
// depth), a wrong type, an unknown language or look name, or anything after the object is an error.
std::expected<Settings, std::string> parse_settings(std::string_view bytes);

// The file's exact bytes: the five keys in order, two-space indent, no final line feed. Fails when
// last_dir is not valid Unicode.
std::expected<std::string, std::string> serialize_settings(const Settings& settings);

// Never fails. An unreadable file gives the defaults silently; malformed content gives the defaults and
// one warning line. A missing language is then detected from the environment, with os_language as the
// last resort (see detect_lang). `spec` is left as stored: resolve_spec picks the row.
Settings load_settings(const std::function<Lang()>& os_language);
Settings load_settings_from(const std::filesystem::path& folder, const std::function<Lang()>& os_language);

// Creates the folder, writes settings.json.tmp beside the file, flushes it to disk and renames it over
// settings.json, so the old file stays whole until the new one is. On failure logs the one warning line
// itself and returns the same text; the caller only carries on.
std::expected<void, std::string> save_settings(const Settings& settings);
std::expected<void, std::string> save_settings_to(const std::filesystem::path& folder, const Settings& settings);

}  // namespace tavimoro
