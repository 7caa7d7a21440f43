#pragma once
// --list-specs: the documents with their size rules.
#include <string>

#include "i18n/lang.h"

namespace tavimoro::cli {

// One line per document: id, label, size, head range, eye line, online limits.
std::string spec_list_text(Lang lang);
// JSON Lines, as the photo reports: one object per document, each line ending in a line feed.
std::string spec_list_json(Lang lang);

}  // namespace tavimoro::cli
