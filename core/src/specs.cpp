/*
 * Holds the fixed tables of photo specifications and paper sizes, with the lookups that pick from
 * them. Both tables are compile-time constants, so the spans, pointers and references handed out
 * stay valid for the whole run and callers own nothing. The order of entries matters in both: the
 * first specification is the default, and papers are found by position.
 */
#include "tavimoro/specs.h"

#include <array>

namespace tavimoro {
namespace {

// Lengths given in inches are stored as inches * 25.4 in single precision.
constexpr float inches(float value) { return value * MM_PER_INCH; }

constexpr OnlineLimits US_ONLINE{10'000'000, 600, 1200};
// 240 KiB, not 250,000.
constexpr OnlineLimits US_VISA_ONLINE{245'760, 600, 1200};
// In millimetres this is 1.125 × 25.4 = 28.575 to 1.375 × 25.4 = 34.925.
constexpr EyeLine US_EYE_LINE{inches(1.125f), inches(1.375f)};

// clang-format off
constexpr std::array<PhotoSpec, 10> SPECS{{
    {"us-passport", "U.S. passport (2 × 2 in)", "US",
     "https://travel.state.gov/content/travel/en/passports/how-apply/photos.html",
     inches(2), inches(2), inches(1), inches(1.375f), US_EYE_LINE, US_ONLINE},
    {"us-visa", "U.S. visa (2 × 2 in)", "US",
     "https://travel.state.gov/content/travel/en/us-visas/visa-information-resources/photos.html",
     inches(2), inches(2), inches(1), inches(1.375f), US_EYE_LINE, US_VISA_ONLINE},
    {"ca-passport", "Canada passport (50 × 70 mm)", "CA",
     "https://www.canada.ca/en/immigration-refugees-citizenship/services/canadian-passports/photos.html",
     50, 70, 31, 36, std::nullopt, std::nullopt},
    {"uk-passport", "UK passport (35 × 45 mm)", "GB", "https://www.gov.uk/photos-for-passports",
     35, 45, 29, 34, std::nullopt, OnlineLimits{10'000'000, 600, 0}},
    {"eu-schengen", "EU / Schengen (35 × 45 mm)", "EU",
     "https://home-affairs.ec.europa.eu/policies/schengen-borders-and-visa/visa-policy/applying-schengen-visa_en",
     35, 45, 32, 36, std::nullopt, std::nullopt},
    {"au-passport", "Australia passport (35 × 45 mm)", "AU", "https://www.passports.gov.au/help/passport-photos",
     35, 45, 32, 36, std::nullopt, std::nullopt},
    {"jp-passport", "Japan passport (35 × 45 mm)", "JP", "https://www.mofa.go.jp/mofaj/toko/passport/pass_2.html",
     35, 45, 32, 36, std::nullopt, std::nullopt},
    {"cn-visa", "China visa (33 × 48 mm)", "CN", "https://www.visaforchina.cn/",
     33, 48, 28, 33, std::nullopt, std::nullopt},
    {"id-35x45", "Other ID photo (35 × 45 mm)", "", "", 35, 45, 32, 36, std::nullopt, std::nullopt},
    // The U.S. geometry without the eye-line band and without online limits.
    {"id-2x2", "Other ID photo (2 × 2 in)", "", "", inches(2), inches(2), inches(1), inches(1.375f),
     std::nullopt, std::nullopt},
}};
// clang-format on

// clang-format off
constexpr std::array<Paper, 5> PAPERS{{
    {PaperSize::Photo4x6, "4 × 6 in", 101.6f, 152.4f},
    {PaperSize::Photo5x7, "5 × 7 in", 127.0f, 177.8f},
    {PaperSize::Letter, "Letter", 215.9f, 279.4f},
    {PaperSize::A4, "A4", 210.0f, 297.0f},
    {PaperSize::Photo10x15, "10 × 15 cm", 100.0f, 150.0f},
}};
// clang-format on

}  // namespace

std::span<const PhotoSpec> all_specs() { return SPECS; }

// Compares the whole id exactly, including case, so "US-Passport" isn't found. Returns null for an
// unknown id; if two entries shared an id, the earlier one would win.
const PhotoSpec* spec_by_id(std::string_view id) {
  for (const PhotoSpec& spec : SPECS) {
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

// Tied to the table's first row, so inserting an entry above it changes the default.
const PhotoSpec& default_spec() { return SPECS[0]; }

// A missing id and an unknown one both end at the default, so the caller can't tell them apart
// from the result. Use spec_by_id where an unknown id must be noticed.
const PhotoSpec& resolve_spec(std::optional<std::string_view> id) {
  const PhotoSpec* found = id ? spec_by_id(*id) : nullptr;
  return found ? *found : default_spec();
}

PaperSize default_paper(const PhotoSpec& spec) {
  // An empty country marks the generic ID entries, which get 4 × 6 in like the U.S. and Canada.
  // The others, such as "GB" or "JP", get 10 × 15 cm.
  if (spec.country.empty() || spec.country == "US" || spec.country == "CA") return PaperSize::Photo4x6;
  return PaperSize::Photo10x15;
}

std::span<const Paper> all_papers() { return PAPERS; }

// Uses the enumerator's numeric value as the index, without a range check. The rows of PAPERS must
// therefore stay in the order of those values, and a new paper size needs its row at the matching
// place.
const Paper& paper(PaperSize size) { return PAPERS[static_cast<std::size_t>(size)]; }

}  // namespace tavimoro
