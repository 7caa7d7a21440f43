/*
 * Picks the user's message for a photo file that cannot be read or loaded; reading errors yield an
 * owned string, since one kind passes on the caller's text.
 */
#include "i18n/photo_messages.h"

#include <variant>

#include "i18n/translations.h"

namespace tavimoro {

std::string photo_read_message(Lang lang, PhotoFileError::Kind kind, std::string_view os_text) {
  switch (kind) {
    case PhotoFileError::Kind::Unopenable: return std::string(os_text);
    case PhotoFileError::Kind::TooLarge: return std::string(tr(lang, TextKey::PhotoTooLarge));
    // Both kinds leave the switch for the general NotAPhoto text below it.
    case PhotoFileError::Kind::NotRegular:
    case PhotoFileError::Kind::Failed: break;
  }
  return std::string(tr(lang, TextKey::NotAPhoto));
}

std::string_view photo_load_message(Lang lang, const LoadError& error) {
  const bool too_small = std::holds_alternative<LoadError::TooSmall>(error.kind);
  return tr(lang, too_small ? TextKey::PhotoTooSmall : TextKey::NotAPhoto);
}

}  // namespace tavimoro
