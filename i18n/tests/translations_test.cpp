/*
 * Checks the text table from several sides: every key in every language is present and well
 * formed, translations keep the structure of the English, and a list of quoted rows matches word
 * for word. Most of the sweeps walk row numbers up to TEXT_KEY_COUNT and turn each into a key, so
 * a new row is covered without being named here. Small helpers reduce a text to something
 * comparable, such as its count of braces or its pattern of empty lines. The QUOTED list does
 * double duty: it fixes wording and also exempts rows from the typography rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "i18n/translations.h"

namespace tavimoro {
namespace {

// The cast does no range check, so callers keep row below TEXT_KEY_COUNT to get a real key.
TextKey key_at(std::size_t row) { return static_cast<TextKey>(row); }

// Walks the text one character at a time: the lead byte gives the length, the bytes after it must
// be continuation bytes, and the index then jumps past them all. An empty text counts as valid.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Length 0 marks a byte that cannot start a character: 0x80 to 0xBF are continuation bytes,
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would lie beyond U+10FFFF.
    const std::size_t length = byte < 0x80                    ? 1
                               : byte >= 0xC2 && byte <= 0xDF ? 2
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                              : 0;
    // This must come before the loop, which reads text[i + k] without a check. A text ending in a
    // lone 0xC3 has length 2 with one byte left, so it is rejected here.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // Continuation bytes have the form 10xxxxxx, so the top two bits must be exactly 0x80 after
      // masking.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Counts matches that do not overlap, because each search resumes after the whole previous match.
// The piece must not be empty: the search would then find the same position again and never end.
std::size_t count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The lengths of the line-feed-separated pieces, reduced to "empty or not".
std::vector<bool> paragraph_shape(std::string_view text) {
  // One entry is made per piece, true when the piece is empty. "a\n\nb" gives false, true, false;
  // an empty text gives a single true, and a trailing line feed adds a final true.
  std::vector<bool> shape;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // For the last piece end is npos, and substr cuts the oversized length down to what remains.
    // The piece is therefore recorded before the test that returns.
    shape.push_back(text.substr(start, end - start).empty());
    if (end == std::string_view::npos) return shape;
    start = end + 1;
  }
}

TEST(Translations, EveryKeyHasFiveNonEmptyUtf8Texts) {
  for (std::size_t row = 0; row < TEXT_KEY_COUNT; ++row) {
    for (Lang lang : ALL_LANGS) {
      const std::string_view text = tr(lang, key_at(row));
      EXPECT_FALSE(text.empty()) << "row " << row << " lang " << static_cast<int>(lang);
      EXPECT_TRUE(valid_utf8(text)) << "row " << row << " lang " << static_cast<int>(lang);
      // A space at either edge would show up as stray indentation or a gap wherever texts are
      // joined.
      EXPECT_NE(text.front(), ' ') << "row " << row;
      EXPECT_NE(text.back(), ' ') << "row " << row;
    }
  }
}

// Line breaks, placeholders, a trailing ellipsis and the product name are structure, not wording: a
// translation that loses one of them would lay out or read differently from the English.
TEST(Translations, ShapeAgreesWithEnglishInEveryLanguage) {
  for (std::size_t row = 0; row < TEXT_KEY_COUNT; ++row) {
    const std::string_view english = tr(Lang::En, key_at(row));
    for (Lang lang : ALL_LANGS) {
      const std::string_view text = tr(lang, key_at(row));
      SCOPED_TRACE("row " + std::to_string(row) + " lang " + std::to_string(static_cast<int>(lang)));
      // Only the pattern of empty and non-empty lines is compared, so a translated line may have
      // any length but may not be dropped, added or merged.
      EXPECT_EQ(paragraph_shape(text), paragraph_shape(english));
      // Placeholders are compared by the number of opening braces, which leaves a translation free
      // to put them in another order.
      EXPECT_EQ(count(text, "{"), count(english, "{"));
      EXPECT_EQ(text.ends_with("…"), english.ends_with("…"));
      EXPECT_EQ(count(text, "Tavimoro"), count(english, "Tavimoro"));
    }
  }
}

TEST(Translations, AboutTextIsTwoParagraphsAroundAnEmptyOne) {
  EXPECT_EQ(tr(Lang::En, TextKey::AboutText),
            "Tavimoro makes passport, visa and ID photos at home, for free. It works offline and keeps your photos on "
            "your device.\n\n\n\nTavimoro is not affiliated with any government. Passport offices decide whether a "
            "photo is accepted.");
  // Four line feeds in a row separate five pieces, the middle three of them empty, hence false,
  // true, true, true, false. The English wording is fixed above; the other languages are held only
  // to this shape.
  for (Lang lang : ALL_LANGS) {
    EXPECT_EQ(paragraph_shape(tr(lang, TextKey::AboutText)), (std::vector<bool>{false, true, true, true, false}));
  }
}

// One expected text for one key in one language; a key may have several entries, or just an
// English one.
struct Quoted {
  TextKey key;
  Lang lang;
  std::string_view text;
};

// Rows whose wording is fixed in every language, and English texts with characters that are easy to get
// wrong (ellipsis, multiplication sign, cent sign, inner quotation marks, apostrophes).
const Quoted QUOTED[] = {
    {TextKey::GettingReady, Lang::En, "Getting Tavimoro ready…"},
    {TextKey::GettingReady, Lang::Es, "Preparando Tavimoro…"},
    {TextKey::GettingReady, Lang::Fr, "Préparation de Tavimoro…"},
    {TextKey::GettingReady, Lang::Pt, "Preparando o Tavimoro…"},
    {TextKey::GettingReady, Lang::De, "Tavimoro wird vorbereitet…"},
    {TextKey::LookSystem, Lang::En, "Same as my computer"},
    {TextKey::LookSystem, Lang::Es, "Igual que mi equipo"},
    {TextKey::LookSystem, Lang::Fr, "Comme mon ordinateur"},
    {TextKey::LookSystem, Lang::Pt, "Igual ao computador"},
    {TextKey::LookSystem, Lang::De, "Wie mein Computer"},
    {TextKey::PrintHint, Lang::En,
     "Print at 100% (\"Actual size\"), not \"Fit to page\". A 4 × 6 print costs about 40¢ at most drugstores."},
    {TextKey::PrintHint, Lang::Es,
     "Imprime al 100% (\"Tamaño real\"), no \"Ajustar a la página\". Una copia 10 × 15 cuesta muy poco en una tienda "
     "de fotos."},
    {TextKey::PrintHint, Lang::Fr,
     "Imprimez à 100 % (« Taille réelle »), pas « Ajuster à la page ». Un tirage 10 × 15 coûte quelques centimes."},
    {TextKey::PrintHint, Lang::Pt,
     "Imprima em 100% (\"Tamanho real\"), não \"Ajustar à página\". Uma cópia 10 × 15 custa pouco em lojas de foto."},
    {TextKey::PrintHint, Lang::De,
     "Mit 100 % („Originalgröße“) drucken, nicht „An Seite anpassen“. Ein 10 × 15-Abzug kostet nur Cent."},
    {TextKey::RulerHint, Lang::En, "Print at 100% (Actual size). The top line must measure exactly 1 inch."},
    {TextKey::RulerHint, Lang::Es, "Imprime al 100% (Tamaño real). La línea de 25 mm debe medir 25 mm."},
    {TextKey::RulerHint, Lang::Fr, "Imprimez à 100 % (Taille réelle). La ligne de 25 mm doit mesurer 25 mm."},
    {TextKey::RulerHint, Lang::Pt, "Imprima em 100% (Tamanho real). A linha de 25 mm deve medir 25 mm."},
    {TextKey::RulerHint, Lang::De, "Mit 100 % drucken (Originalgröße). Die 25-mm-Linie muss 25 mm messen."},
    {TextKey::PhotoTooSmall, Lang::En,
     "That photo is too small to make a passport photo. Use the camera's original photo."},
    {TextKey::PhotoTooSmall, Lang::Es, "Esa foto es demasiado pequeña. Usa la foto original de la cámara."},
    {TextKey::PhotoTooSmall, Lang::Fr, "Cette photo est trop petite. Utilisez la photo originale de l'appareil."},
    {TextKey::PhotoTooSmall, Lang::Pt, "Essa foto é pequena demais. Use a foto original da câmera."},
    {TextKey::PhotoTooSmall, Lang::De, "Dieses Foto ist zu klein. Das Originalfoto der Kamera verwenden."},
    {TextKey::CrashApology, Lang::En,
     "Oops, Tavimoro hit a snag and needs to close. Nothing was sent anywhere. Details are in this log file:"},
    {TextKey::CrashApology, Lang::Es,
     "Uy, Tavimoro tuvo un problema y debe cerrarse. No se envió nada. Detalles en este archivo:"},
    {TextKey::CrashApology, Lang::Fr,
     "Oups, Tavimoro a rencontré un souci et doit se fermer. Rien n'a été envoyé. Détails dans ce fichier :"},
    {TextKey::CrashApology, Lang::Pt,
     "Ops, o Tavimoro teve um problema e precisa fechar. Nada foi enviado. Detalhes neste arquivo:"},
    {TextKey::CrashApology, Lang::De,
     "Hoppla, Tavimoro muss wegen eines Fehlers schließen. Nichts wurde gesendet. Details in dieser Datei:"},
    {TextKey::OpenPhoto, Lang::En, "Open a photo…"},
    {TextKey::FindingFace, Lang::En, "Finding your face…"},
    {TextKey::FeedbackWrong, Lang::En, "Something's wrong"},
    {TextKey::Licenses, Lang::En, "Open-source licenses"},
    {TextKey::LooksGood, Lang::En, "Looks good! Check the tips once more before you print."},
    {TextKey::MsgLowResolution, Lang::En,
     "The photo is too small for a sharp print. Please use the camera's full size photo."},
    {TextKey::SaveFailed, Lang::En, "Couldn't save the file. Try another folder."},
    {TextKey::NotAPhoto, Lang::En, "That file isn't a photo Tavimoro can open. Try a JPEG or PNG."},
    {TextKey::PhotoTooLarge, Lang::En, "This photo is too large to open (over 80 MB). Try a smaller copy."},
};

TEST(Translations, QuotedRowsAreExact) {
  for (const Quoted& q : QUOTED) {
    EXPECT_EQ(tr(q.lang, q.key), q.text) << "row " << static_cast<int>(q.key) << " lang " << static_cast<int>(q.lang);
  }
}

// An English entry alone does not count. PrintHint has entries in the other languages and is
// exempt from the typography test, while OpenPhoto is quoted in English only, so its translations
// are still checked.
bool is_quoted_row(TextKey key) {
  for (const Quoted& q : QUOTED) {
    if (q.key == key && q.lang != Lang::En) return true;
  }
  return false;
}

// Our own texts follow each language's punctuation; the quoted rows keep their wording as given.
TEST(Translations, OwnTextsFollowEachLanguagesTypography) {
  for (std::size_t row = 0; row < TEXT_KEY_COUNT; ++row) {
    if (is_quoted_row(key_at(row))) continue;
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string_view fr = tr(Lang::Fr, key_at(row));
    // French sets a space before these marks and inside its quotation marks, and it must be a
    // no-break one so that a line never wraps there. An ordinary space in those places is an
    // error, as is the straight quotation mark.
    for (std::string_view plain : {" :", " ;", " ?", " !", "« ", " »", "\""}) {
      EXPECT_EQ(fr.find(plain), std::string_view::npos) << fr;
    }
    for (char mark : {':', ';', '?', '!'}) {
      // Looks at the first occurrence of each mark. The text before it must end with the no-break
      // space, so a mark with no space at all fails here although it passes the search above.
      const std::size_t at = fr.find(mark);
      if (at != std::string_view::npos) {
        EXPECT_TRUE(fr.substr(0, at).ends_with("\u00a0")) << fr;
      }
    }
    const std::string_view es = tr(Lang::Es, key_at(row));
    // Spanish opens as well as closes its exclamations and questions, so the two counts must
    // agree; a text with neither passes with zero on both sides.
    EXPECT_EQ(count(es, "!"), count(es, "¡")) << es;
    EXPECT_EQ(count(es, "?"), count(es, "¿")) << es;
    // German texts use „ and “, so a straight quotation mark points to one copied from the
    // English.
    EXPECT_EQ(tr(Lang::De, key_at(row)).find('"'), std::string_view::npos);
  }
}

TEST(Translations, FindingMessagesFollowTheKinds) {
  EXPECT_EQ(finding_message(FindingKind::FaceFound), TextKey::MsgFaceFound);
  EXPECT_EQ(finding_message(FindingKind::NoFace), TextKey::MsgNoFace);
  EXPECT_EQ(finding_message(FindingKind::PhotoTooOld), TextKey::MsgPhotoTooOld);
  EXPECT_EQ(tr(Lang::En, finding_message(FindingKind::FaceFound)), "Face found");
  EXPECT_EQ(tr(Lang::En, finding_message(FindingKind::BackgroundNotWhite)),
            "The background doesn't look white. Stand in front of a plain white or off-white wall.");
  EXPECT_EQ(tr(Lang::En, finding_message(FindingKind::PhotoTooOld)),
            "This photo looks older than 6 months. Most offices need a recent photo.");
  // One past the last kind must still lead to an empty text through both calls, not to some other
  // row's message.
  EXPECT_EQ(tr(Lang::En, finding_message(static_cast<FindingKind>(FINDING_KIND_COUNT))), "");
}

TEST(Translations, KeyOutsideTheTableGivesEmptyText) {
  // TEXT_KEY_COUNT is the first number past the last row, the place where a bounds check that is
  // off by one would show.
  EXPECT_EQ(tr(Lang::De, static_cast<TextKey>(TEXT_KEY_COUNT)), "");
  EXPECT_EQ(tr(Lang::En, static_cast<TextKey>(255)), "");
}

TEST(Translations, LanguageNamesAreTheirOwn) {
  // Indexed by the numeric value of Lang, so the order here must follow the enumerators: a
  // language inserted in the middle needs its name at the same position.
  const std::string_view names[] = {"English", "Español", "Français", "Português (Brasil)", "Deutsch"};
  for (Lang lang : ALL_LANGS) EXPECT_EQ(lang_name(lang), names[static_cast<int>(lang)]);
}

TEST(Languages, TheTableGivesTheListsAndTheCodes) {
  EXPECT_EQ(lang_codes(", "), "en, es, fr, pt, de");
  // An assertion that stops the test, since the loop below indexes ALL_LANGS up to LANG_COUNT.
  ASSERT_EQ(ALL_LANGS.size(), LANG_COUNT);
  for (std::size_t i = 0; i < LANG_COUNT; ++i) {
    const Lang lang = ALL_LANGS[i];
    // Each language must be found again from its own id, its locale code and its Windows number.
    // Two languages sharing one of these would make a lookup return the wrong one for at least one
    // of them.
    EXPECT_EQ(lang_from_id(lang_id(lang)), lang);
    EXPECT_EQ(lang_from_locale_name(lang_info(lang).code), lang);
    EXPECT_EQ(lang_from_primary_language(lang_info(lang).windows_primary), lang);
    // Every text of the table exists in every language.
    for (std::size_t key = 0; key < TEXT_KEY_COUNT; ++key) {
      EXPECT_FALSE(tr(lang, static_cast<TextKey>(key)).empty()) << "key " << key << " in " << lang_id(lang);
    }
  }
}

}  // namespace
}  // namespace tavimoro
