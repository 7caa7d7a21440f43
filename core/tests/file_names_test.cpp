/*
 * Checks the text that goes into suggested file names, using tables of inputs and exact expected
 * results. A photo path is cut to its stem, a stem and a spec id are joined into a base name, and
 * a paper size becomes a short label. The tests share no state beyond the spec lookup, so they can
 * run in any order.
 */
#include "tavimoro/file_names.h"
#include "tavimoro/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace tavimoro {
namespace {

// The id must be one that spec_by_id knows, because the result is dereferenced without a check.
const PhotoSpec& spec(std::string_view id) { return *spec_by_id(id); }

TEST(FileNames, DefaultBaseNameKeepsLettersDigitsDashAndUnderscore) {
  struct Case {
    std::string_view stem, spec, name;
  };
  // A dash joins the filtered stem to the id, but when nothing survives, as with "(!.,) ~", the id
  // stands alone. The \xFF literal is split because "\xFFab" would read as one long hex escape.
  const Case cases[] = {
      {"IMG_1234", "us-passport", "IMG_1234-us-passport"},
      {"Mi foto (1)", "us-passport", "Mifoto1-us-passport"},
      {"(!.,) ~", "us-passport", "us-passport"},
      {"", "cn-visa", "cn-visa"},
      {"Café Ölçü-ß", "uk-passport", "CaféÖlçü-ß-uk-passport"},
      {"Фото 2024 Ελένη", "us-visa", "Фото2024Ελένη-us-visa"},
      {"写真・しゃしん①", "jp-passport", "写真しゃしん-jp-passport"},  // a circled digit is no decimal digit
      {"사진 ٣ שלום", "id-2x2", "사진٣שלום-id-2x2"},
      {"ＡＢ１ x😀", "id-2x2", "ＡＢ１x-id-2x2"},
      // Bengali letters and digits, Ethiopic, Myanmar digits, Latin Extended-D.
      {"বন ১২ ፎቶ ၁ Ꞵ", "id-2x2", "বন১২ፎቶ၁Ꞵ-id-2x2"},
      {"\xFF"
       "ab\xC3",
       "id-2x2", "ab-id-2x2"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "id-2x2", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-id-2x2"},
      // Forty characters, not forty bytes.
      {"éééééééééééééééééééééééééééééééééééééééééééé", "id-2x2", "éééééééééééééééééééééééééééééééééééééééé-id-2x2"},
  };
  // Streaming the stem tells which row failed, since all rows share this line.
  for (const Case& c : cases) EXPECT_EQ(default_base_name(c.stem, spec(c.spec)), c.name) << c.stem;
}

TEST(FileNames, SheetPaperNameDropsTheSpacesAndTheTimesSign) {
  // Units stay in the label where the size has one.
  const std::pair<PaperSize, std::string_view> cases[] = {
      {PaperSize::Photo4x6, "4x6in"}, {PaperSize::Photo5x7, "5x7in"},     {PaperSize::Letter, "Letter"},
      {PaperSize::A4, "A4"},          {PaperSize::Photo10x15, "10x15cm"},
  };
  for (const auto& [paper_size, name] : cases) EXPECT_EQ(sheet_paper_name(paper_size), name);
}

TEST(PhotoStem, IsTheNameBeforeItsLastDot) {
  // A leading dot starts no extension, and a trailing slash leaves an empty stem.
  const std::pair<const char*, const char*> cases[] = {
      {"IMG_1234.JPG", "IMG_1234"},
      {"/photos/archive.tar.gz", "archive.tar"},
      {".hidden", ".hidden"},
      {"README", "README"},
      {"photos/..", ".."},
      {"photos/", ""},
      {"Mi foto (1).jpeg", "Mi foto (1)"},
      {"caf\xC3\xA9.png", "caf\xC3\xA9"},
#ifndef _WIN32                             // a Windows name is wide text, always Unicode
      {"bad\xFF.png", "bad\xEF\xBF\xBD"},  // not UTF-8: U+FFFD in its place
#endif
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(photo_stem(utf8_path(path)), stem) << path;
}

}  // namespace
}  // namespace tavimoro
