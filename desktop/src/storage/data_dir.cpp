#include "storage/data_dir.h"

#include <cstdlib>
#include <system_error>

namespace tavimoro {
namespace {

// An empty value counts as unset: it would otherwise put the data folder in the working directory.
const char* env_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path base_dir() {
  if (const char* appdata = env_value("APPDATA")) return appdata;
  if (const char* xdg = env_value("XDG_DATA_HOME")) return xdg;
  if (const char* home = env_value("HOME")) return std::filesystem::path(home) / ".local/share";
  std::error_code error;
  return std::filesystem::temp_directory_path(error);
}

}  // namespace

std::filesystem::path data_dir() { return base_dir() / "Brennwick" / "Tavimoro"; }

}  // namespace tavimoro
