/*
 * Judges a finished photo against fixed thresholds and returns the results as a list of findings.
 * run_checks passes one vector through the separate checks in a fixed order, and each check
 * appends what it finds, with the severity looked up in a table by kind. The background and light
 * checks both measure through region_stats. The light and sharpness checks look at a rectangle
 * worked out from the photo's specification, not at a detected face, and are skipped when that
 * rectangle does not fit. shown_findings is a separate later step that thins the list when no face
 * was found.
 */
#include "tavimoro/checks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstddef>
#include <limits>

#include "tavimoro/numeric.h"

namespace tavimoro {

// The zero-padded text has year, month and day at the positions where parse_ymd cuts them out.
std::string today_utc() {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}
namespace {

struct KindInfo {
  std::string_view name;
  Severity severity;
};

// Looked up by the numeric value of FindingKind, so the rows must stand in the order of that enum.
// A row out of place still compiles but gives kinds the wrong name and severity.
constexpr std::array<KindInfo, FINDING_KIND_COUNT> KINDS{{
    {"FaceFound", Severity::Good},
    {"NoFace", Severity::Warning},
    {"SeveralFaces", Severity::Warning},
    {"OutsidePhoto", Severity::Problem},
    {"SlightlyLowResolution", Severity::Warning},
    {"LowResolution", Severity::Problem},
    {"HeadTilted", Severity::Warning},
    {"BackgroundNotWhite", Severity::Warning},
    {"BackgroundBusy", Severity::Warning},
    {"FaceTooDark", Severity::Warning},
    {"FaceOverexposed", Severity::Warning},
    {"UnevenLight", Severity::Warning},
    {"Blurry", Severity::Warning},
    {"PhotoTooOld", Severity::Warning},
}};

constexpr float OUTSIDE_LIMIT = 0.004f;
// The resolution the thresholds are stated at: 0.5 and 0.85 are 150 and 255 source pixels per inch.
constexpr float RESOLUTION_DPI = 300.0f;
// The two top corners (BACKGROUND_STRIP_WIDTH and _HEIGHT), at least two pixels.
constexpr float BACKGROUND_STRIP_MIN_PX = 2.0f;
// The face region, in head heights: below the crown, above the chin, to each side of the centre line.
constexpr float FACE_BELOW_CROWN = 0.3f;
constexpr float FACE_ABOVE_CHIN = 0.15f;
constexpr float FACE_HALF_WIDTH = 0.24f;
constexpr std::uint32_t FACE_MIN_HALF_WIDTH_PX = 3;
// From this share of the picture outside the photo upwards, check_background gives no verdict.
constexpr float BACKGROUND_OUTSIDE_LIMIT = 0.05f;
constexpr float LOW_RESOLUTION = 0.5f;
constexpr float SLIGHTLY_LOW_RESOLUTION = 0.85f;
constexpr float TILT_LIMIT = 8.0f;
// Luma and chroma limits are on the 0 to 255 scale of the pixel bytes.
constexpr float BACKGROUND_MIN_LUMA = 175.0f;
constexpr float BACKGROUND_MAX_CHROMA = 32.0f;
constexpr float BACKGROUND_MAX_DEVIATION = 24.0f;
constexpr float FACE_MIN_LUMA = 70.0f;
constexpr float FACE_MAX_LUMA = 232.0f;
constexpr float FACE_MAX_IMBALANCE = 38.0f;
// A variance, so in squared luma steps, unlike the limits above.
constexpr double MIN_SHARPNESS = 18.0;
constexpr int MAX_PHOTO_AGE_MONTHS = 6;

CheckFinding finding(FindingKind kind) { return {severity_of(kind), kind}; }

// The weights add up to 1, so a grey pixel keeps its own value and the result stays within 0 to
// 255.
double luma(const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// Mean luma in single precision, 0 for an empty region.
float mean_luma(const RegionStats& stats) {
  return stats.count == 0 ? 0.0f : static_cast<float>(stats.luma_sum / static_cast<double>(stats.count));
}

// Needs a non-empty part, since the first character is read unchecked; parse_ymd passes two or
// four characters, which also keeps the value far from overflow. A sign takes up one of those
// places, and a sign alone is no number.
std::optional<int> parse_number(std::string_view part) {
  std::size_t i = 0;
  bool negative = false;
  if (part[0] == '+' || part[0] == '-') {
    negative = part[0] == '-';
    i = 1;
  }
  if (i == part.size()) return std::nullopt;
  int value = 0;
  for (; i < part.size(); ++i) {
    if (part[i] < '0' || part[i] > '9') return std::nullopt;
    value = value * 10 + (part[i] - '0');
  }
  return negative ? -value : value;
}

// Variance of the Laplacian of luma over columns [x0, x1) and rows [y0, y1), which keep one
// pixel away from the border. Luma rows roll through three buffers so each pixel's luma is
// computed once.
std::optional<double> laplacian_variance(const RgbImage& image, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                                         std::uint32_t y1) {
  // Also keeps the unsigned subtraction below from wrapping. check_sharpness treats the missing
  // result as blurry.
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  const std::size_t span = std::size_t{x1 - x0} + 2;  // one extra column on each side
  std::vector<double> rows(span * 3);
  // Element i of a buffer is column x0 - 1 + i, so x0 must be at least 1; likewise y0, whose row
  // above is read first.
  const auto fill = [&](std::uint32_t y, double* out) {
    const std::uint8_t* p = image.row(y) + std::size_t{x0 - 1} * 3;
    for (std::size_t i = 0; i < span; ++i) out[i] = luma(p + i * 3);
  };
  double* above = rows.data();
  double* middle = above + span;
  double* below = middle + span;
  fill(y0 - 1, above);
  fill(y0, middle);
  std::uint64_t count = 0;
  double sum = 0;
  double sq_sum = 0;
  // On entry to each round, above and middle already hold rows y - 1 and y; only the row below has
  // to be computed.
  for (std::uint32_t y = y0; y < y1; ++y) {
    fill(y + 1, below);
    for (std::size_t i = 1; i + 1 < span; ++i) {
      // Zero on an even area or a steady gradient. One pixel 10 steps brighter than its
      // surroundings gives 40 at itself and -10 at each of its four neighbours, so fine detail
      // widens the spread.
      const double laplacian = 4 * middle[i] - middle[i - 1] - middle[i + 1] - above[i] - below[i];
      sum += laplacian;
      sq_sum += laplacian * laplacian;
    }
    count += span - 2;
    // The two swaps move the window down one row by exchanging pointers: middle becomes above,
    // below becomes middle, and the oldest buffer is left as below, to be overwritten.
    std::swap(above, middle);
    std::swap(middle, below);
  }
  const auto n = static_cast<double>(count);
  const double mean = sum / n;
  // Mean of the squares less the square of the mean. Rounding can push this slightly under zero on
  // an even area, hence the floor.
  return std::max(sq_sum / n - mean * mean, 0.0);
}

using Findings = std::vector<CheckFinding>;

void check_faces(const CheckInput& input, Findings& findings) {
  // No count at all differs from a count of 0: it adds no finding, not even NoFace.
  if (!input.face_count) return;
  if (*input.face_count == 0) {
    findings.push_back(finding(FindingKind::NoFace));
  } else if (*input.face_count == 1) {
    findings.push_back(finding(FindingKind::FaceFound));
  } else {
    findings.push_back(finding(FindingKind::SeveralFaces));
  }
}

void check_crop(const CheckInput& input, Findings& findings) {
  if (input.finished.outside_fraction > OUTSIDE_LIMIT) findings.push_back(finding(FindingKind::OutsidePhoto));
}

// Returns whether the photo is too small for a sharp print.
bool check_resolution(const CheckInput& input, Findings& findings) {
  // Source pixels behind each finished pixel at the thresholds' resolution.
  const float q = input.finished.frame.scale * input.dpi / RESOLUTION_DPI;
  // A scale of 0.25 at 600 dpi gives q = 0.5, which is not below the lower limit and so counts
  // only as slightly low.
  if (q < LOW_RESOLUTION) {
    findings.push_back(finding(FindingKind::LowResolution));
    return true;
  }
  if (q < SLIGHTLY_LOW_RESOLUTION) findings.push_back(finding(FindingKind::SlightlyLowResolution));
  return false;
}

void check_tilt(const CheckInput& input, Findings& findings) {
  if (std::fabs(input.tilt) > TILT_LIMIT) findings.push_back(finding(FindingKind::HeadTilted));
}

void check_background(const CheckInput& input, Findings& findings) {
  const RgbImage& image = input.finished.image;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const auto sw =
      saturate_cast<std::uint32_t>(std::max(BACKGROUND_STRIP_WIDTH * static_cast<float>(w), BACKGROUND_STRIP_MIN_PX));
  const auto sh =
      saturate_cast<std::uint32_t>(std::max(BACKGROUND_STRIP_HEIGHT * static_cast<float>(h), BACKGROUND_STRIP_MIN_PX));
  // Both corners add into the same totals, so a difference in brightness between left and right
  // also raises the deviation.
  RegionStats corners;
  region_stats(image, 0, 0, sw, sh, corners);
  // The test keeps the subtraction from wrapping; in a photo no wider than the strip, both
  // rectangles start at column 0.
  region_stats(image, w > sw ? w - sw : 0, 0, sw, sh, corners);
  // Written as a negation so that a NaN fraction also ends the check. The count must not be zero,
  // because it is the divisor below.
  if (!(input.finished.outside_fraction < BACKGROUND_OUTSIDE_LIMIT) || corners.count == 0) return;
  const auto n = static_cast<double>(corners.count);
  const double mean = corners.luma_sum / n;
  if (static_cast<float>(mean) < BACKGROUND_MIN_LUMA ||
      static_cast<float>(corners.chroma_sum / n) > BACKGROUND_MAX_CHROMA) {
    findings.push_back(finding(FindingKind::BackgroundNotWhite));
  }
  // With half the pixels at luma 200 and half at 250, the mean of 225 is bright enough, but the
  // deviation of 25 exceeds the limit and the background counts as busy.
  const double deviation = std::sqrt(std::max(corners.luma_sq_sum / n - mean * mean, 0.0));
  if (static_cast<float>(deviation) > BACKGROUND_MAX_DEVIATION)
    findings.push_back(finding(FindingKind::BackgroundBusy));
}

// Where the crop geometry puts the face, whatever the face finder saw: rows [top, bottom), columns
// [centre - half_width, centre + half_width), in finished pixels.
struct FaceRegion {
  std::uint32_t top;
  std::uint32_t bottom;
  std::uint32_t centre;
  std::uint32_t half_width;
};

// Nothing when the region does not fit the photo.
std::optional<FaceRegion> face_region(const PhotoSpec& spec, float dpi, std::uint32_t w, std::uint32_t h) {
  const float k = dpi / MM_PER_INCH;
  const float head = target_head_mm(spec);
  const float t = crown_mm(spec);
  const float crown = k * t;
  const float chin = (head + t) * k;
  const float hp = chin - crown;
  // With the crown at 50 and the chin at 450 pixels, the head height is 400, so the region runs
  // from about row 170 to row 390 and about 96 columns to each side.
  const FaceRegion region{saturate_cast<std::uint32_t>(crown + FACE_BELOW_CROWN * hp),
                          saturate_cast<std::uint32_t>(chin - FACE_ABOVE_CHIN * hp),
                          saturate_cast<std::uint32_t>(0.5f * static_cast<float>(w)),
                          saturate_cast<std::uint32_t>(FACE_HALF_WIDTH * hp)};
  // Callers rely on this: a centre greater than the half width keeps the left edge at column 1 or
  // more, and bottom above top keeps the row count from wrapping.
  const bool fits = region.bottom < h && region.centre > region.half_width &&
                    region.half_width >= FACE_MIN_HALF_WIDTH_PX && region.bottom > region.top;
  if (!fits) return std::nullopt;
  return region;
}

// Compares two equally large halves that meet at the centre line. Means of 100 and 140 average
// 120, which is neither too dark nor overexposed, but their difference of 40 still reports uneven
// light.
void check_light(const RgbImage& image, const FaceRegion& face, Findings& findings) {
  RegionStats left;
  RegionStats right;
  const std::uint32_t rows = face.bottom - face.top;
  region_stats(image, face.centre - face.half_width, face.top, face.half_width, rows, left);
  region_stats(image, face.centre, face.top, face.half_width, rows, right);
  const float l = mean_luma(left);
  const float r = mean_luma(right);
  const float m = (l + r) * 0.5f;
  if (m < FACE_MIN_LUMA) {
    findings.push_back(finding(FindingKind::FaceTooDark));
  } else if (m > FACE_MAX_LUMA) {
    findings.push_back(finding(FindingKind::FaceOverexposed));
  }
  if (std::fabs(l - r) > FACE_MAX_IMBALANCE) findings.push_back(finding(FindingKind::UnevenLight));
}

void check_sharpness(const RgbImage& image, const FaceRegion& face, Findings& findings) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  // The limits leave out the outermost rows and columns, because the Laplacian reads a neighbour
  // on every side.
  const std::optional<double> variance =
      laplacian_variance(image, face.centre - face.half_width, std::min(w - 1, face.centre + face.half_width),
                         std::max(face.top, 1u), std::min(h - 1, face.bottom));
  if (!variance || *variance < MIN_SHARPNESS) findings.push_back(finding(FindingKind::Blurry));
}

void check_age(const CheckInput& input, Findings& findings) {
  if (!input.capture_date || !input.today) return;
  const std::optional<Ymd> taken = parse_ymd(*input.capture_date);
  const std::optional<Ymd> now = parse_ymd(*input.today);
  if (!taken || !now) return;
  // Counts whole months: a photo taken on 31 January is 5 months old on 30 July and reaches the
  // limit of 6 on 31 July. A capture date after today gives a negative count or zero and no
  // finding.
  int months = (now->year - taken->year) * 12 + (now->month - taken->month);
  if (now->day < taken->day) --months;
  if (months >= MAX_PHOTO_AGE_MONTHS) findings.push_back(finding(FindingKind::PhotoTooOld));
}

}  // namespace

Severity severity_of(FindingKind kind) { return KINDS[static_cast<std::size_t>(kind)].severity; }

std::string_view finding_kind_name(FindingKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < KINDS.size() ? KINDS[index].name : std::string_view{"Unknown"};
}

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Good: return "Good";
    case Severity::Warning: return "Warning";
    case Severity::Problem: return "Problem";
  }
  return "Unknown";
}

// Adds to what stats already holds, so several rectangles can share one total. A rectangle wholly
// outside the image leaves it unchanged.
void region_stats(const RgbImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                  RegionStats& stats) {
  // Widened so that a rectangle reaching past the u32 range still clips instead of wrapping.
  const auto x_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(image.width, std::uint64_t{x} + width));
  const auto y_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(image.height, std::uint64_t{y} + height));
  if (x >= x_end || y >= y_end) return;
  for (std::uint32_t row = y; row < y_end; ++row) {
    const std::uint8_t* p = image.row(row) + std::size_t{x} * 3;
    for (std::uint32_t column = x; column < x_end; ++column, p += 3) {
      const double l = luma(p);
      stats.luma_sum += l;
      stats.luma_sq_sum += l * l;
      // The gap between the strongest and weakest channel: 0 for any grey, 50 for a pixel of 200,
      // 180 and 150.
      stats.chroma_sum += static_cast<double>(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
    }
    stats.count += x_end - x;
  }
}

// Reads only the first ten characters and ignores which separators stand between the numbers, so a
// time may follow the date.
std::optional<Ymd> parse_ymd(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  const std::optional<int> year = parse_number(text.substr(0, 4));
  const std::optional<int> month = parse_number(text.substr(5, 2));
  const std::optional<int> day = parse_number(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  return Ymd{*year, *month, *day};
}

std::vector<CheckFinding> run_checks(const CheckInput& input) {
  std::vector<CheckFinding> findings;
  // The most one run can add: two each from background and light, one from each of the other six
  // checks.
  findings.reserve(10);
  check_faces(input, findings);
  check_crop(input, findings);
  const bool low_resolution = check_resolution(input, findings);
  check_tilt(input, findings);
  check_background(input, findings);
  const RgbImage& image = input.finished.image;
  // Without a fitting region, the light and sharpness checks add nothing, neither good nor bad.
  if (const auto region = face_region(input.spec, input.dpi, image.width, image.height)) {
    check_light(image, *region, findings);
    // A photo already too small to print sharply is not judged for sharpness as well.
    if (!low_resolution) check_sharpness(image, *region, findings);
  }
  check_age(input, findings);
  return findings;
}

// Findings about crop, resolution, tilt, background and age stay even without a face, as does
// NoFace itself.
std::vector<CheckFinding> shown_findings(std::vector<CheckFinding> findings, std::uint32_t face_count) {
  if (face_count > 0) return findings;
  // What the light and sharpness checks say about "your face" is then about something else.
  std::erase_if(findings, [](const CheckFinding& finding) {
    switch (finding.kind) {
      case FindingKind::FaceTooDark:
      case FindingKind::FaceOverexposed:
      case FindingKind::UnevenLight:
      case FindingKind::Blurry: return true;
      default: return false;
    }
  });
  return findings;
}

}  // namespace tavimoro
