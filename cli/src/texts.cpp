/*
 * Looks up entries of the translation table in the language asked for; finding_message first turns
 * a finding's number into its key.
 */
#include "texts.h"

#include "i18n/translations.h"

namespace tavimoro::cli {

std::string_view finding_message_text(Lang lang, unsigned kind) {
  return tr(lang, finding_message(static_cast<int>(kind)));
}
std::string_view not_a_photo_text(Lang lang) { return tr(lang, TextKey::NotAPhoto); }
std::string_view too_small_text(Lang lang) { return tr(lang, TextKey::PhotoTooSmall); }
std::string_view sheet_caption(Lang lang) { return tr(lang, TextKey::RulerHint); }

}  // namespace tavimoro::cli
