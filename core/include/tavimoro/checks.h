#pragma once
// Photo checks: a short list of findings about a finished photo. They only warn; nothing here
// changes the photo or stops a save.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavimoro/geom.h"
#include "tavimoro/image.h"
#include "tavimoro/specs.h"

namespace tavimoro {

// Where the background check reads the wall: the finished photo's two top corners, as shares of its
// width and height. The first handles look for the wall in the same corners of the photo.
inline constexpr float BACKGROUND_STRIP_WIDTH = 0.16f;
inline constexpr float BACKGROUND_STRIP_HEIGHT = 0.22f;

enum class Severity : std::uint8_t { Good = 0, Warning = 1, Problem = 2 };

// The values are consecutive rows of the translation table, in this order.
enum class FindingKind : std::uint8_t {
  FaceFound = 0,
  NoFace = 1,
  SeveralFaces = 2,
  OutsidePhoto = 3,
  SlightlyLowResolution = 4,
  LowResolution = 5,
  HeadTilted = 6,
  BackgroundNotWhite = 7,
  BackgroundBusy = 8,
  FaceTooDark = 9,
  FaceOverexposed = 10,
  UnevenLight = 11,
  Blurry = 12,
  PhotoTooOld = 13,
};
// One past the last kind; a new kind goes before it in the numbering, and finding_message needs its row.
inline constexpr std::size_t FINDING_KIND_COUNT = static_cast<std::size_t>(FindingKind::PhotoTooOld) + 1;

struct CheckFinding {
  Severity severity;
  FindingKind kind;
  friend bool operator==(const CheckFinding&, const CheckFinding&) = default;
};
static_assert(sizeof(CheckFinding) == 2);

// The severity a kind is always given.
Severity severity_of(FindingKind kind);
// The enumerators' own names ("FaceFound", "Good"), for logs and the command-line tool.
std::string_view finding_kind_name(FindingKind kind);
std::string_view severity_name(Severity severity);

// Today's date in UTC as YYYY-MM-DD, the form CheckInput::today takes.
std::string today_utc();

// Everything the checks read; spec and finished are borrowed from the caller.
struct CheckInput {
  std::optional<std::uint32_t> face_count;  // absent: no face line
  const PhotoSpec& spec;
  const FinishedPhoto& finished;
  std::optional<std::string> capture_date;  // YYYY-MM-DD
  std::optional<std::string> today;         // YYYY-MM-DD, UTC
  float tilt = 0;                           // degrees, from tilt_degrees
  float dpi = CHECK_DPI;                    // the resolution finished was rendered at
};

// Sums over rectangles of a finished photo; luma 0.299 R + 0.587 G + 0.114 B and chroma
// max - min of the channels, both in double precision.
struct RegionStats {
  std::uint64_t count = 0;
  double luma_sum = 0;
  double luma_sq_sum = 0;
  double chroma_sum = 0;
};

// Adds the rectangle (x, y, width, height), clipped to the image, to stats.
void region_stats(const RgbImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                  RegionStats& stats);

struct Ymd {
  int year;
  int month;
  int day;
};

// Characters 1-4, 6-7 and 9-10 as decimal numbers, each with an optional sign; the separators
// are not examined. Nothing for a text shorter than 10 or a part that is not a number.
std::optional<Ymd> parse_ymd(std::string_view text);

// The findings in the order the checks run: faces, crop, resolution, tilt, background colour,
// background plainness, light level, light balance, sharpness, age.
std::vector<CheckFinding> run_checks(const CheckInput& input);

// The findings as the user gets them: without a face, none of those that judge the face region (its
// light and its sharpness), which looked wherever the fallback handles fell.
std::vector<CheckFinding> shown_findings(std::vector<CheckFinding> findings, std::uint32_t face_count);

}  // namespace tavimoro
