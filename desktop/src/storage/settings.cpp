#include "storage/settings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/data_dir.h"
#include "base/log.h"
#include "tavimoro/durable_write.h"

namespace tavimoro {
namespace {

// ordered_json keeps the keys in insertion order, which is the file's required order.
using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> THEME_IDS{"System", "Light", "Dark"};

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Appended rather than "\"" + std::string: g++ 12 at -O3 takes a one-character literal before a
// temporary string for an overlapping copy (-Wrestrict).
std::string in_quotes(std::string_view text) { return std::string("\"").append(text).append("\""); }

// Copying a parsed value recurses once per level, and the parser copies values while it fills an
// object, so a hostile file could otherwise overflow the stack.
constexpr int MAX_NESTING = 128;

struct TooDeep {};

// Parses the text as JSON, rejecting a key that repeats within one object at any depth (the plain parser
// would silently keep the last value) and nesting deeper than MAX_NESTING.
std::expected<Json, std::string> parse_json(std::string_view bytes) {
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::array_start:
        if (depth >= MAX_NESTING) throw TooDeep{};
        break;
      case Json::parse_event_t::object_start:
        if (depth >= MAX_NESTING) throw TooDeep{};
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end: open_objects.pop_back(); break;
      case Json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  Json json;
  try {
    json = Json::parse(bytes.data(), bytes.data() + bytes.size(), watch_keys);
  } catch (const Json::exception& error) {
    // Syntax errors, and numbers too large for a double (out_of_range). what() starts with a tag such
    // as "[json.exception.parse_error.101] "; the rest is the readable part.
    const std::string_view message = error.what();
    const std::size_t tag_end = message.find("] ");
    return fail(std::string(tag_end == std::string_view::npos ? message : message.substr(tag_end + 2)));
  } catch (const TooDeep&) {
    return fail("nested deeper than " + std::to_string(MAX_NESTING) + " levels");
  }
  if (duplicate) return fail("duplicate key " + in_quotes(*duplicate));
  return json;
}

std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Paths in messages as UTF-8; path::string() would throw on Windows for names outside the code page.
std::string shown(const std::filesystem::path& path) {
  try {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
  } catch (const std::exception&) {
    return "(unprintable path)";
  }
}

// The file's content, or none when it is missing, unreadable or a folder (silently), or no regular
// file or too large to be settings (with the one warning of a broken file).
std::optional<std::string> read_settings_file(const std::filesystem::path& file, platform::Links links) {
  auto bytes = platform::read_regular_file(file, SETTINGS_MAX_BYTES, links);
  if (bytes) return std::move(*bytes);
  switch (bytes.error()) {
    case platform::ReadFailure::Unavailable: break;
    case platform::ReadFailure::NotRegular:
      log_warn("settings.json unreadable (not a regular file); using defaults");
      break;
    case platform::ReadFailure::TooLarge:
      log_warn("settings.json unreadable (larger than " + std::to_string(SETTINGS_MAX_BYTES) +
               " bytes); using defaults");
      break;
  }
  return std::nullopt;
}

std::expected<void, std::string> write_settings(const std::filesystem::path& folder, const Settings& settings) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("creating " + shown(folder) + ": " + error.message());
  const auto bytes = serialize_settings(settings);
  if (!bytes) return fail(bytes.error());
  const std::filesystem::path file = folder / SETTINGS_FILE_NAME;
  const auto written = write_file_durably(
      file, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), SETTINGS_TEMP_NAME);
  if (!written)
    return fail("writing " + shown(file) + " through " + std::string(SETTINGS_TEMP_NAME) + ": " + written.error());
  return {};
}

}  // namespace

std::string_view theme_id(Theme theme) { return THEME_IDS[static_cast<std::size_t>(theme)]; }

std::optional<Theme> theme_from_id(std::string_view id) {
  for (std::size_t i = 0; i < THEME_IDS.size(); ++i) {
    if (THEME_IDS[i] == id) return static_cast<Theme>(i);
  }
  return std::nullopt;
}

std::filesystem::path settings_path() { return data_dir() / SETTINGS_FILE_NAME; }

std::expected<Settings, std::string> parse_settings(std::string_view bytes) {
  // The JSON reader takes a NUL byte for the end of its input and would ignore whatever follows it;
  // JSON has no place for one outside an escape.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    return fail("NUL byte at offset " + std::to_string(nul));
  }
  const auto json = parse_json(bytes);
  if (!json) return fail(json.error());
  if (!json->is_object()) return fail("expected an object at the top level");

  Settings settings;
  for (const auto& [key, value] : json->items()) {
    if (key == "schema") {
      constexpr auto max = std::numeric_limits<std::uint32_t>::max();
      // -0 reads as a signed zero; every other signed value is negative.
      const bool fits = value.is_number_unsigned()  ? value.get<std::uint64_t>() <= max
                        : value.is_number_integer() ? value.get<std::int64_t>() == 0
                                                    : false;
      if (!fits) return fail("schema: expected a whole number from 0 to " + std::to_string(max));
      settings.schema = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    } else if (key == "lang") {
      if (value.is_null()) continue;
      if (!value.is_string()) return fail("lang: expected a language name or null");
      settings.lang = lang_from_id(value.get_ref<const std::string&>());
      if (!settings.lang) return fail("lang: unknown language " + in_quotes(value.get_ref<const std::string&>()));
    } else if (key == "theme") {
      if (!value.is_string()) return fail("theme: expected \"System\", \"Light\" or \"Dark\"");
      const auto theme = theme_from_id(value.get_ref<const std::string&>());
      if (!theme) return fail("theme: unknown look " + in_quotes(value.get_ref<const std::string&>()));
      settings.theme = *theme;
    } else if (key == "spec") {
      if (value.is_null()) continue;
      if (!value.is_string()) return fail("spec: expected a text or null");
      settings.spec = value.get<std::string>();
    } else if (key == "last_dir") {
      if (value.is_null()) continue;
      if (!value.is_string()) return fail("last_dir: expected a text or null");
      settings.last_dir = path_from_utf8(value.get_ref<const std::string&>());
    }
  }
  return settings;
}

std::expected<std::string, std::string> serialize_settings(const Settings& settings) {
  Json json;
  json["schema"] = 1;
  json["lang"] = settings.lang ? Json(std::string(lang_id(*settings.lang))) : Json(nullptr);
  json["theme"] = std::string(theme_id(settings.theme));
  json["spec"] = settings.spec ? Json(*settings.spec) : Json(nullptr);
  json["last_dir"] = nullptr;
  if (settings.last_dir) {
    std::string dir;
    try {
      // Throws on Windows for a path that does not convert to UTF-8.
      const std::u8string utf8 = settings.last_dir->u8string();
      dir.assign(utf8.begin(), utf8.end());
      // The writer's own check, so that exactly what it would refuse is reported as this error.
      (void)Json(dir).dump();
    } catch (const std::exception&) {
      return fail("last_dir is not valid Unicode");
    }
    json["last_dir"] = std::move(dir);
  }
  try {
    return json.dump(2);
  } catch (const Json::exception& error) {
    return fail(error.what());
  }
}

Settings load_settings(const std::function<Lang()>& os_language) {
  const DataDir place = locate_data_dir();
  if (!place.in_temporary_folder) return load_settings_from(place.path, os_language);
  // In the shared temporary folder only the user's own private folder holds the user's settings.
  if (!create_data_folder()) {
    Settings settings;
    settings.lang = detect_lang(os_language);
    return settings;
  }
  return load_settings_from(place.path, os_language, platform::Links::Refuse);
}

Settings load_settings_from(const std::filesystem::path& folder, const std::function<Lang()>& os_language,
                            platform::Links links) {
  Settings settings;
  if (const auto bytes = read_settings_file(folder / SETTINGS_FILE_NAME, links)) {
    if (auto parsed = parse_settings(*bytes)) {
      settings = std::move(*parsed);
    } else {
      log_warn("settings.json unreadable (" + parsed.error() + "); using defaults");
    }
  }
  if (!settings.lang) settings.lang = detect_lang(os_language);
  return settings;
}

std::expected<void, std::string> save_settings(const Settings& settings) {
  // Made here rather than by the plain folder creation of save_settings_to, which would accept a
  // folder that another user made in the shared temporary folder.
  if (auto folder = create_data_folder(); !folder) {
    log_warn("saving settings: " + folder.error());
    return folder;
  }
  return save_settings_to(data_dir(), settings);
}

std::expected<void, std::string> save_settings_to(const std::filesystem::path& folder, const Settings& settings) {
  auto saved = write_settings(folder, settings);
  if (!saved) log_warn("saving settings: " + saved.error());
  return saved;
}

}  // namespace tavimoro
