#include "storage/data_dir.h"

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

std::filesystem::path base_dir() {
  if (const auto appdata = env_value("APPDATA")) return *appdata;
  if (const auto xdg = env_value("XDG_DATA_HOME")) return *xdg;
  if (const auto home = env_value("HOME")) return std::filesystem::path(*home) / ".local/share";
  std::error_code error;
  return std::filesystem::temp_directory_path(error);
}

}  // namespace

std::filesystem::path data_dir() { return base_dir() / "Brennwick" / "Tavimoro"; }

}  // namespace tavimoro
