#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/translations.h"
#include "tavimoro/specs.h"

namespace tavimoro {
namespace {

TEST(SpecLabel, EnglishKeepsTheTableLabel) {
  for (const PhotoSpec& spec : all_specs()) EXPECT_EQ(spec_label(Lang::En, spec), spec.label);
}

// Each language's label for each document; Portuguese borrows the Spanish country forms except for us
// and ca, and Spanish and French capitalise the kind word.
TEST(SpecLabel, EachLanguageNamesTheKindAndTheCountry) {
  struct Case {
    Lang lang;
    std::string_view id;
    std::string_view label;
  };
  const Case cases[] = {
      {Lang::De, "us-passport", "Reisepass USA (2 × 2 in)"},
      {Lang::De, "us-visa", "Visum USA (2 × 2 in)"},
      {Lang::De, "ca-passport", "Reisepass Kanada (50 × 70 mm)"},
      {Lang::De, "uk-passport", "Reisepass Vereinigtes Königreich (35 × 45 mm)"},
      {Lang::De, "eu-schengen", "EU / Schengen (35 × 45 mm)"},
      {Lang::De, "au-passport", "Reisepass Australien (35 × 45 mm)"},
      {Lang::De, "jp-passport", "Reisepass Japan (35 × 45 mm)"},
      {Lang::De, "cn-visa", "Visum China (33 × 48 mm)"},
      {Lang::De, "id-35x45", "Anderes Ausweisfoto (35 × 45 mm)"},
      {Lang::De, "id-2x2", "Anderes Ausweisfoto (2 × 2 in)"},
      {Lang::Pt, "us-passport", "Passaporte EUA (2 × 2 in)"},
      {Lang::Pt, "us-visa", "Visto EUA (2 × 2 in)"},
      {Lang::Pt, "ca-passport", "Passaporte Canadá (50 × 70 mm)"},
      {Lang::Pt, "uk-passport", "Passaporte Reino Unido (35 × 45 mm)"},
      {Lang::Pt, "eu-schengen", "UE / Schengen (35 × 45 mm)"},
      {Lang::Pt, "au-passport", "Passaporte Australia (35 × 45 mm)"},
      {Lang::Pt, "jp-passport", "Passaporte Japón (35 × 45 mm)"},
      {Lang::Pt, "cn-visa", "Visto China (33 × 48 mm)"},
      {Lang::Pt, "id-35x45", "Outra foto de documento (35 × 45 mm)"},
      {Lang::Pt, "id-2x2", "Outra foto de documento (2 × 2 in)"},
      {Lang::Es, "us-passport", "Pasaporte EE. UU. (2 × 2 in)"},
      {Lang::Es, "cn-visa", "Visado China (33 × 48 mm)"},
      {Lang::Es, "eu-schengen", "UE / Schengen (35 × 45 mm)"},
      {Lang::Es, "id-35x45", "Otra foto de identificación (35 × 45 mm)"},
      {Lang::Fr, "us-visa", "Visa États-Unis (2 × 2 in)"},
      {Lang::Fr, "uk-passport", "Passeport Royaume-Uni (35 × 45 mm)"},
      {Lang::Fr, "ca-passport", "Passeport Canada (50 × 70 mm)"},
      {Lang::Fr, "id-2x2", "Autre photo d'identité (2 × 2 in)"},
  };
  for (const Case& c : cases) {
    const PhotoSpec* spec = spec_by_id(c.id);
    ASSERT_NE(spec, nullptr) << c.id;
    EXPECT_EQ(spec_label(c.lang, *spec), c.label) << c.id;
  }
}

// Rows that are not in the table: the prefix must be exactly two known letters, the id may lack a
// hyphen, and "visa" counts only at the very end.
TEST(SpecLabel, PrefixAndKindRulesOnOtherIds) {
  const auto row = [](std::string_view id, std::string_view label) {
    return PhotoSpec{id, label, "", "", 35.0f, 45.0f, 32.0f, 36.0f, std::nullopt, std::nullopt};
  };
  EXPECT_EQ(spec_label(Lang::Es, row("usa-passport", "USA passport (35 × 45 mm)")),
            "Otra foto de identificación (35 × 45 mm)");
  EXPECT_EQ(spec_label(Lang::Es, row("jp", "Japan (35 × 45 mm)")), "Pasaporte Japón (35 × 45 mm)");
  EXPECT_EQ(spec_label(Lang::De, row("cn-visa-old", "China visa (35 × 45 mm)")), "Reisepass China (35 × 45 mm)");
  EXPECT_EQ(spec_label(Lang::Fr, row("au-evisa", "Australia eVisa (35 × 45 mm)")), "Visa Australie (35 × 45 mm)");
}

// The labels of rows that belong to a country but that no language names for it: such a row would be
// shown as another ID photo, without a word, once someone adds it to the table.
std::vector<std::string> rows_without_their_country(std::span<const PhotoSpec> rows) {
  std::vector<std::string> missing;
  for (const PhotoSpec& spec : rows) {
    if (spec.country.empty()) continue;
    const PhotoSpec no_country{"id", spec.label, "", "", 35.0f, 45.0f, 32.0f, 36.0f, std::nullopt, std::nullopt};
    for (const Lang lang : ALL_LANGS) {
      if (lang != Lang::En && spec_label(lang, spec) == spec_label(lang, no_country)) {
        missing.push_back(std::string(spec.id) + " in " + std::string(lang_id(lang)));
      }
    }
  }
  return missing;
}

TEST(SpecLabel, EveryRowOfACountryIsNamedForItInEveryLanguage) {
  EXPECT_EQ(rows_without_their_country(all_specs()), std::vector<std::string>{});

  const std::array<PhotoSpec, 2> scratch{{
      {"in-passport", "India passport (35 × 45 mm)", "IN", "", 35, 45, 32, 36, std::nullopt, std::nullopt},
      {"jp-passport", "Japan passport (35 × 45 mm)", "JP", "", 35, 45, 32, 36, std::nullopt, std::nullopt},
  }};
  const std::vector<std::string> missing = rows_without_their_country(scratch);
  EXPECT_EQ(missing.size(), LANG_COUNT - 1);
  for (const std::string& row : missing) EXPECT_TRUE(row.starts_with("in-passport")) << row;
}

}  // namespace
}  // namespace tavimoro
