#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace tavimoro {

// Where the data folder lies, and whether that place is the temporary folder, which other users of the
// computer share.
struct DataDir {
  std::filesystem::path path;
  bool in_temporary_folder = false;
};

// base / "Brennwick" / "Tavimoro", base being the first set of APPDATA, XDG_DATA_HOME (only an absolute
// one), HOME joined with ".local/share", or the temporary folder. Computed anew on every call; creates
// nothing.
DataDir locate_data_dir();
std::filesystem::path data_dir();

// Creates data_dir / sub with its missing parents. In the temporary folder every folder from
// "Brennwick" down is made private to the user, and one that exists but is not the user's own private
// folder is refused, so that nobody else can plant files or links in it. The error is a short English
// text for the log.
std::expected<void, std::string> create_data_folder(const std::filesystem::path& sub = {});

}  // namespace tavimoro
