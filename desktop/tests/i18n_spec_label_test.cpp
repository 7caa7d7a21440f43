/*
 * Pins the text that spec_label gives a photo spec in English, German, Portuguese, Spanish and
 * French. The German and Portuguese tests run the whole of all_specs() through labels() and
 * compare the list at once, while the Spanish and French one looks up chosen rows by id. The last
 * test builds rows of its own, to reach id shapes the table does not have.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "i18n/translations.h"
#include "tavimoro/specs.h"

namespace tavimoro {
namespace {

// Keeps the order of all_specs(), so a row added, removed or moved there fails the full-list tests
// even when each label is right.
std::vector<std::string> labels(Lang lang) {
  std::vector<std::string> out;
  for (const PhotoSpec& spec : all_specs()) out.push_back(spec_label(lang, spec));
  return out;
}

TEST(SpecLabel, EnglishKeepsTheTableLabel) {
  // Compares with the row's own label, so rewording the table needs no change here.
  for (const PhotoSpec& spec : all_specs()) EXPECT_EQ(spec_label(Lang::En, spec), spec.label);
}

TEST(SpecLabel, GermanInTableOrder) {
  // The parentheses around the vector are needed: the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(labels(Lang::De), (std::vector<std::string>{
                                  "Reisepass USA (2 × 2 in)",
                                  "Visum USA (2 × 2 in)",
                                  "Reisepass Kanada (50 × 70 mm)",
                                  "Reisepass Vereinigtes Königreich (35 × 45 mm)",
                                  "EU / Schengen (35 × 45 mm)",
                                  "Reisepass Australien (35 × 45 mm)",
                                  "Reisepass Japan (35 × 45 mm)",
                                  "Visum China (33 × 48 mm)",
                                  "Anderes Ausweisfoto (35 × 45 mm)",
                                  "Anderes Ausweisfoto (2 × 2 in)",
                              }));
}

// The Portuguese column borrows the Spanish country forms except for us and ca.
TEST(SpecLabel, PortugueseInTableOrder) {
  EXPECT_EQ(labels(Lang::Pt), (std::vector<std::string>{
                                  "Passaporte EUA (2 × 2 in)",
                                  "Visto EUA (2 × 2 in)",
                                  "Passaporte Canadá (50 × 70 mm)",
                                  "Passaporte Reino Unido (35 × 45 mm)",
                                  "UE / Schengen (35 × 45 mm)",
                                  "Passaporte Australia (35 × 45 mm)",
                                  "Passaporte Japón (35 × 45 mm)",
                                  "Visto China (33 × 48 mm)",
                                  "Outra foto de documento (35 × 45 mm)",
                                  "Outra foto de documento (2 × 2 in)",
                              }));
}

TEST(SpecLabel, SpanishAndFrenchCapitaliseTheKindWord) {
  struct Case {
    Lang lang;
    std::string_view id;
    std::string_view label;
  };
  const Case cases[] = {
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
    // Stops the test before the null pointer would be dereferenced below, and names the id that
    // was not found.
    ASSERT_NE(spec, nullptr) << c.id;
    EXPECT_EQ(spec_label(c.lang, *spec), c.label);
  }
}

// Rows that are not in the table: the prefix must be exactly two known letters, the id may lack a
// hyphen, and "visa" counts only at the very end.
TEST(SpecLabel, PrefixAndKindRulesOnOtherIds) {
  // Only id and label vary between these rows, so a different result comes from those two and not
  // from the measurements.
  const auto row = [](std::string_view id, std::string_view label) {
    return PhotoSpec{id, label, "", "", 35.0f, 45.0f, 32.0f, 36.0f, std::nullopt, std::nullopt};
  };
  // Three letters before the hyphen, so "us" does not match and the generic wording is used,
  // although the id ends in "passport".
  EXPECT_EQ(spec_label(Lang::Es, row("usa-passport", "USA passport (35 × 45 mm)")),
            "Otra foto de identificación (35 × 45 mm)");
  // The whole id is the prefix; with no "visa" at its end it counts as a passport.
  EXPECT_EQ(spec_label(Lang::Es, row("jp", "Japan (35 × 45 mm)")), "Pasaporte Japón (35 × 45 mm)");
  EXPECT_EQ(spec_label(Lang::De, row("cn-visa-old", "China visa (35 × 45 mm)")), "Reisepass China (35 × 45 mm)");
  // "evisa" still ends in "visa", so no hyphen is needed right before the word.
  EXPECT_EQ(spec_label(Lang::Fr, row("au-evisa", "Australia eVisa (35 × 45 mm)")), "Visa Australie (35 × 45 mm)");
}

}  // namespace
}  // namespace tavimoro
