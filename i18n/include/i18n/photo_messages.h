#pragma once
// What the user is told when a photo does not open, the same in the desktop app and the command-line
// tool: the system's own words for a file that cannot be opened, otherwise a sentence of the table.
#include <string>
#include <string_view>

#include "i18n/lang.h"
#include "tavimoro/photo_file.h"
#include "tavimoro/photo_load.h"

namespace tavimoro {

// A file that could not be read whole: `os_text` for one that cannot be opened, "too large" for one
// over the limit, and "not a photo" for everything else (a folder, a pipe, a read that failed).
std::string photo_read_message(Lang lang, PhotoFileError::Kind kind, std::string_view os_text);

// Bytes that did not load: "too small" for a photo below the minimum size, "not a photo" otherwise.
std::string_view photo_load_message(Lang lang, const LoadError& error);

}  // namespace tavimoro
