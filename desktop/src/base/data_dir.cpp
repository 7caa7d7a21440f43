#include "base/data_dir.h"

#include <optional>
#include <string>
#include <system_error>

#include "i18n/lang.h"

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

std::filesystem::path base_dir() {
  if (const auto appdata = env_value("APPDATA")) return utf8_path(*appdata);
  if (const auto xdg = env_value("XDG_DATA_HOME")) return utf8_path(*xdg);
  if (const auto home = env_value("HOME")) return utf8_path(*home) / ".local/share";
  std::error_code error;
  return std::filesystem::temp_directory_path(error);
}

}  // namespace

std::filesystem::path data_dir() { return base_dir() / "Brennwick" / "Tavimoro"; }

}  // namespace tavimoro
