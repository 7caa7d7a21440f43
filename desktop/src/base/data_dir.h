#pragma once
#include <filesystem>

namespace tavimoro {

// base / "Brennwick" / "Tavimoro", base being the first set of APPDATA, XDG_DATA_HOME, HOME joined with
// ".local/share", or the temporary folder. Computed anew on every call; creates nothing.
std::filesystem::path data_dir();

}  // namespace tavimoro
