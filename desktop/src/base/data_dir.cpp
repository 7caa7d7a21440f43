#include "base/data_dir.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "i18n/lang.h"
#include "platform/files.h"

namespace tavimoro {
namespace {

// A value that is not valid Unicode counts as unset, and so does an empty one: it would otherwise put the
// data folder in the working directory.
std::optional<std::string> env_value(const char* name) {
  std::optional<std::string> value = unicode_env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The values are UTF-8; a path made from a plain string would read them in Windows' ANSI code page.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

constexpr char COMPANY_FOLDER[] = "Brennwick";
constexpr char APP_FOLDER[] = "Tavimoro";

// Paths in messages as UTF-8; path::string() would throw on Windows for names outside the code page.
std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The base folder, and whether it is the shared temporary folder.
std::pair<std::filesystem::path, bool> base_dir() {
  if (const auto appdata = env_value("APPDATA")) return {utf8_path(*appdata), false};
  // The XDG rule: a relative value is ignored, or the folder would move with the working directory.
  if (const auto xdg = env_value("XDG_DATA_HOME"); xdg && utf8_path(*xdg).is_absolute())
    return {utf8_path(*xdg), false};
  if (const auto home = env_value("HOME")) return {utf8_path(*home) / ".local/share", false};
  std::error_code error;
  return {std::filesystem::temp_directory_path(error), true};
}

}  // namespace

DataDir locate_data_dir() {
  auto [base, temporary] = base_dir();
  return {base / COMPANY_FOLDER / APP_FOLDER, temporary};
}

std::filesystem::path data_dir() { return locate_data_dir().path; }

std::expected<void, std::string> create_data_folder(const std::filesystem::path& sub) {
  const DataDir place = locate_data_dir();
  const std::filesystem::path target = sub.empty() ? place.path : place.path / sub;
  std::error_code error;
  if (!place.in_temporary_folder) {
    std::filesystem::create_directories(target, error);
    if (error) return std::unexpected("creating " + shown(target) + ": " + error.message());
    return {};
  }
  // Each level on its own, from the first one below the temporary folder: create_directories would
  // accept a folder or a link that another user put there.
  std::filesystem::path folder = place.path.parent_path();
  auto made = platform::make_private_folder(folder);
  for (const auto& part : std::filesystem::path(APP_FOLDER) / sub) {
    if (!made) return made;
    if (part.empty()) continue;
    folder /= part;
    made = platform::make_private_folder(folder);
  }
  return made;
}

}  // namespace tavimoro
