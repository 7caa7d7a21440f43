#pragma once
// The translated texts the tool shows. Only texts.cpp sees the translation table: its header and the
// checks header both define FINDING_KIND_COUNT, so the two cannot share a file.
#include <string_view>

#include "i18n/lang.h"

namespace tavimoro::cli {

std::string_view finding_message_text(Lang lang, unsigned kind);
std::string_view not_a_photo_text(Lang lang);
std::string_view too_small_text(Lang lang);
// The printing hint under the sheet's ruler.
std::string_view sheet_caption(Lang lang);

}  // namespace tavimoro::cli
