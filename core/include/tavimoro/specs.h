#pragma once
// The ten document photo specifications and the five print papers, fixed at build time.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavimoro {

using SpecId = std::string_view;

inline constexpr float MM_PER_INCH = 25.4f;

struct OnlineLimits {
  std::uint64_t max_bytes;  // 0: no byte limit
  std::uint32_t min_px;     // smallest finished-photo width
  std::uint32_t max_px;     // largest finished-photo width; 0: no maximum
};

struct EyeLine {
  float min_mm;  // allowed height of the eye line above the photo's bottom edge
  float max_mm;
};

// All lengths are millimetres of the printed photo.
struct PhotoSpec {
  SpecId id;
  std::string_view label;      // English, the size in parentheses at its end
  std::string_view country;    // two letters; empty when the row belongs to no country
  std::string_view rules_url;  // empty when there is none
  float width_mm;
  float height_mm;
  float head_min_mm;
  float head_max_mm;
  std::optional<EyeLine> eye_line_mm;
  std::optional<OnlineLimits> online;
};

// The index is what the application stores.
enum class PaperSize : std::uint8_t { Photo4x6 = 0, Photo5x7 = 1, Letter = 2, A4 = 3, Photo10x15 = 4 };

struct Paper {
  PaperSize size;
  std::string_view label;  // the same in every language
  float width_mm;          // portrait
  float height_mm;
};

// The ten rows in the order of the "Photo for" menu; the first is the default.
std::span<const PhotoSpec> all_specs();
// Exact, byte-for-byte match on the id.
const PhotoSpec* spec_by_id(std::string_view id);
const PhotoSpec& default_spec();
// A stored id that is missing or unknown falls back to the default, silently.
const PhotoSpec& resolve_spec(std::optional<std::string_view> id);

// "4 × 6 in" for specs of no country, the US or Canada; "10 × 15 cm" for every other country.
PaperSize default_paper(const PhotoSpec& spec);
// The five papers in index order.
std::span<const Paper> all_papers();
const Paper& paper(PaperSize size);

}  // namespace tavimoro
