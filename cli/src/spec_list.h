#pragma once
// --list-specs: the documents with their size rules.
#include <string>

#include <nlohmann/json.hpp>

#include "i18n/lang.h"

namespace tavimoro::cli {

// One line per document: id, label, size, head range, eye line, online limits.
std::string spec_list_text(Lang lang);
nlohmann::ordered_json spec_list_json(Lang lang);

}  // namespace tavimoro::cli
