#include "tavimoro/checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavimoro {
namespace {

using K = FindingKind;

// A 2 x 2 in finished photo at 300 dpi (600 x 600). For "us-passport" the checks put the face
// region at rows 171-366 and columns 215-299 (left half) and 300-384 (right half); the background
// strips are the top 132 rows of columns 0-95 and 504-599.
struct PhotoBuilder {
  std::uint8_t background = 245;
  // Face halves: a one-pixel checkerboard of level - 20 and level + 20, or flat when blurred.
  int left_level = 150;
  int right_level = 150;
  bool blurred = false;
  // Added to both halves from step_row down, and from step_column rightwards.
  int lower_step = 0;
  std::uint32_t step_row = 250;
  int right_step = 0;
  std::uint32_t step_column = 400;

  FinishedPhoto build() const {
    FinishedPhoto photo;
    photo.image = RgbImage(600, 600);
    for (std::uint32_t y = 0; y < 600; ++y) {
      for (std::uint32_t x = 0; x < 600; ++x) {
        int v = background;
        if (x >= 200 && x < 400 && y >= 150 && y < 400) {
          const int level = (x < 300 ? left_level : right_level) + (y >= step_row ? lower_step : 0) +
                            (x >= step_column ? right_step : 0);
          v = blurred ? level : level + ((x + y) % 2 == 0 ? -20 : 20);
        }
        std::uint8_t* p = photo.image.row(y) + x * 3;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
      }
    }
    photo.frame.scale = 1.0f;
    photo.outside_fraction = 0.0f;
    return photo;
  }
};

void paint(FinishedPhoto& photo, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t r,
           std::uint8_t g, std::uint8_t b) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      std::uint8_t* p = photo.image.row(y) + x * 3;
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
}

const PhotoSpec& us() { return *spec_by_id("us-passport"); }

// One face, a three-month-old photo, a 3 degree tilt: only the photo decides the rest.
std::vector<K> kinds_for(const FinishedPhoto& photo, float tilt = 3.0f, std::optional<std::uint32_t> faces = 1,
                         std::optional<std::string> taken = "2024-01-15",
                         std::optional<std::string> today = "2024-04-15") {
  const std::vector<CheckFinding> findings = run_checks({faces, us(), photo, taken, today, tilt, CHECK_DPI});
  std::vector<K> kinds;
  for (const CheckFinding& f : findings) {
    EXPECT_EQ(f.severity, severity_of(f.kind));
    kinds.push_back(f.kind);
  }
  return kinds;
}

TEST(RunChecks, AGoodPhotoGivesOnlyFaceFound) {
  const FinishedPhoto photo = PhotoBuilder{}.build();
  EXPECT_EQ(run_checks({1, us(), photo, "2024-01-15", "2024-04-15", 3.0f, CHECK_DPI}),
            (std::vector<CheckFinding>{{Severity::Good, K::FaceFound}}));
}

TEST(RunChecks, FaceLineFollowsTheFaceCount) {
  const FinishedPhoto photo = PhotoBuilder{}.build();
  EXPECT_EQ(kinds_for(photo, 3.0f, std::nullopt), std::vector<K>{});
  EXPECT_EQ(kinds_for(photo, 3.0f, 0u), std::vector<K>{K::NoFace});
  EXPECT_EQ(kinds_for(photo, 3.0f, 2u), std::vector<K>{K::SeveralFaces});
  EXPECT_EQ(kinds_for(photo, 3.0f, 7u), std::vector<K>{K::SeveralFaces});
}

TEST(RunChecks, CropOutsideThePhotoAboveFourPerMille) {
  struct Row {
    float outside;
    std::uint8_t background;
    std::vector<K> kinds;
  };
  const Row rows[] = {
      {0.004f, 245, {K::FaceFound}},
      {0.0041f, 245, {K::FaceFound, K::OutsidePhoto}},
      {0.049f, 0, {K::FaceFound, K::OutsidePhoto, K::BackgroundNotWhite}},
      // More than 5 % outside: the background is not judged, even a black one.
      {0.06f, 0, {K::FaceFound, K::OutsidePhoto}},
  };
  for (const Row& row : rows) {
    PhotoBuilder builder;
    builder.background = row.background;
    FinishedPhoto photo = builder.build();
    photo.outside_fraction = row.outside;
    EXPECT_EQ(kinds_for(photo), row.kinds) << row.outside;
  }
}

TEST(RunChecks, ResolutionThresholdsAndTheSharpnessTheyAllow) {
  struct Row {
    float scale;
    std::vector<K> kinds;
  };
  // A blurred face throughout: sharpness is only judged when the resolution is not too low.
  const Row rows[] = {
      {0.49f, {K::FaceFound, K::LowResolution}},
      {0.5f, {K::FaceFound, K::SlightlyLowResolution, K::Blurry}},
      {0.85f, {K::FaceFound, K::Blurry}},
  };
  PhotoBuilder builder;
  builder.blurred = true;
  for (const Row& row : rows) {
    FinishedPhoto photo = builder.build();
    photo.frame.scale = row.scale;
    EXPECT_EQ(kinds_for(photo), row.kinds) << row.scale;
  }
  // q scales with the rendered resolution: scale 1 at 150 dpi is q 0.5.
  FinishedPhoto photo = PhotoBuilder{}.build();
  const std::vector<CheckFinding> at_150 = run_checks({1, us(), photo, std::nullopt, std::nullopt, 0.0f, 150.0f});
  ASSERT_GE(at_150.size(), 2u);
  EXPECT_EQ(at_150[1].kind, K::SlightlyLowResolution);
}

TEST(RunChecks, HeadTiltedBeyondEightDegrees) {
  const FinishedPhoto photo = PhotoBuilder{}.build();
  EXPECT_EQ(kinds_for(photo, -8.0f), std::vector<K>{K::FaceFound});
  EXPECT_EQ(kinds_for(photo, 8.0f), std::vector<K>{K::FaceFound});
  EXPECT_EQ(kinds_for(photo, -8.1f), (std::vector<K>{K::FaceFound, K::HeadTilted}));
  EXPECT_EQ(kinds_for(photo, 8.1f), (std::vector<K>{K::FaceFound, K::HeadTilted}));
}

TEST(RunChecks, BackgroundColourAndPlainness) {
  struct Row {
    const char* what;
    std::uint8_t r, g, b;
    std::uint32_t shadow_width;  // columns of the left strip painted with shadow luma
    std::uint8_t shadow;
    std::vector<K> kinds;
  };
  const Row rows[] = {
      {"pale grey 180", 180, 180, 180, 0, 0, {K::FaceFound}},
      // Its luma is 174.99999999999997 in double precision but 175 once narrowed: not below 175.
      {"grey 175", 175, 175, 175, 0, 0, {K::FaceFound}},
      {"grey 174", 174, 174, 174, 0, 0, {K::FaceFound, K::BackgroundNotWhite}},
      {"colour cast of exactly 32", 255, 239, 223, 0, 0, {K::FaceFound}},
      {"colour cast of 33", 255, 239, 222, 0, 0, {K::FaceFound, K::BackgroundNotWhite}},
      {"grey 170", 170, 170, 170, 0, 0, {K::FaceFound, K::BackgroundNotWhite}},
      {"white with a colour cast of 40", 255, 235, 215, 0, 0, {K::FaceFound, K::BackgroundNotWhite}},
      // A quarter of the corner pixels at 120: mean 213.75, deviation about 54.
      {"shadow across one corner", 245, 245, 245, 48, 120, {K::FaceFound, K::BackgroundBusy}},
      // The whole left strip at 60: mean 152.5, deviation 92.5.
      {"dark shadow", 245, 245, 245, 96, 60, {K::FaceFound, K::BackgroundNotWhite, K::BackgroundBusy}},
  };
  for (const Row& row : rows) {
    FinishedPhoto photo = PhotoBuilder{}.build();
    paint(photo, 0, 0, 600, 150, row.r, row.g, row.b);
    if (row.shadow_width > 0) paint(photo, 0, 0, row.shadow_width, 132, row.shadow, row.shadow, row.shadow);
    EXPECT_EQ(kinds_for(photo), row.kinds) << row.what;
  }
}

TEST(RunChecks, FaceLightLevelAndBalance) {
  struct Row {
    int left, right;
    bool blurred;
    std::vector<K> kinds;
  };
  const Row rows[] = {
      // M = 95: no level finding, but the halves differ by 50.
      {120, 70, false, {K::FaceFound, K::UnevenLight}},
      {60, 60, false, {K::FaceFound, K::FaceTooDark}},
      {69, 71, true, {K::FaceFound, K::Blurry}},
      {235, 235, true, {K::FaceFound, K::FaceOverexposed, K::Blurry}},
      {232, 232, true, {K::FaceFound, K::Blurry}},
      {233, 233, true, {K::FaceFound, K::FaceOverexposed, K::Blurry}},
      {30, 90, false, {K::FaceFound, K::FaceTooDark, K::UnevenLight}},
      {150, 188, false, {K::FaceFound}},
  };
  for (const Row& row : rows) {
    PhotoBuilder builder;
    builder.left_level = row.left;
    builder.right_level = row.right;
    builder.blurred = row.blurred;
    EXPECT_EQ(kinds_for(builder.build()), row.kinds) << row.left << "/" << row.right;
  }
}

TEST(RunChecks, SharpnessFromTheVarianceOfTheLaplacian) {
  struct Row {
    const char* what;
    bool blurred;
    int lower_step;
    std::uint32_t step_row;
    int right_step;
    std::uint32_t step_column;
    bool blurry;
  };
  // A horizontal edge of height D inside the flat face gives Laplacians -D and D on the two rows
  // beside it: variance 2 D^2 / 196 over the 196 rows (171-366) of the window. An edge at the
  // window's border is seen by one row only: variance 195 D^2 / 196^2, or for a vertical edge over
  // the 170 columns (215-384) 169 D^2 / 170^2; a window one pixel too large would see it twice.
  const Row rows[] = {
      {"fine checkerboard", false, 0, 250, 0, 400, false},
      {"flat", true, 0, 250, 0, 400, true},
      {"edge of 41", true, 41, 250, 0, 400, true},
      {"edge of 43", true, 43, 250, 0, 400, false},
      {"edge of 59 above the first row", true, 59, 171, 0, 400, true},
      {"edge of 61 above the first row", true, 61, 171, 0, 400, false},
      {"edge of 59 below the last row", true, 59, 367, 0, 400, true},
      {"edge of 61 below the last row", true, 61, 367, 0, 400, false},
      {"edge of 55 left of the first column", true, 0, 250, 55, 215, true},
      {"edge of 57 left of the first column", true, 0, 250, 57, 215, false},
      {"edge of 55 right of the last column", true, 0, 250, 55, 385, true},
      {"edge of 57 right of the last column", true, 0, 250, 57, 385, false},
  };
  for (const Row& row : rows) {
    PhotoBuilder builder;
    builder.left_level = builder.right_level = 100;
    builder.blurred = row.blurred;
    builder.lower_step = row.lower_step;
    builder.step_row = row.step_row;
    builder.right_step = row.right_step;
    builder.step_column = row.step_column;
    const std::vector<K> expected = row.blurry ? std::vector<K>{K::FaceFound, K::Blurry} : std::vector<K>{K::FaceFound};
    EXPECT_EQ(kinds_for(builder.build()), expected) << row.what;
  }
}

TEST(RunChecks, PhotoOlderThanSixMonths) {
  struct Row {
    std::optional<std::string> taken;
    std::optional<std::string> today;
    bool old;
  };
  const Row rows[] = {
      {"2024-01-15", "2024-07-15", true},  {"2024-01-15", "2024-07-14", false},
      {"2024-01-15", "2023-12-31", false},  // taken in the future
      {std::nullopt, "2024-07-15", false}, {"2024-01-15", std::nullopt, false},
      {"0000-00-00", "2024-07-15", true},  {"2024-01-15", "2025-01", false},  // too short to be a date
      {"2024:01:15", "2024:07:15", true},                                     // separators are not read
      {"2024-0a-15", "2030-01-01", false},
  };
  const FinishedPhoto photo = PhotoBuilder{}.build();
  for (const Row& row : rows) {
    const std::vector<K> expected =
        row.old ? std::vector<K>{K::FaceFound, K::PhotoTooOld} : std::vector<K>{K::FaceFound};
    EXPECT_EQ(kinds_for(photo, 0.0f, 1u, row.taken, row.today), expected)
        << row.taken.value_or("none") << " " << row.today.value_or("none");
  }
}

TEST(RunChecks, ListKeepsTheCheckOrderWhateverTheSeverity) {
  PhotoBuilder builder;
  builder.blurred = true;
  FinishedPhoto photo = builder.build();
  photo.outside_fraction = 0.01f;
  EXPECT_EQ(run_checks({1, us(), photo, std::nullopt, std::nullopt, 12.0f, CHECK_DPI}),
            (std::vector<CheckFinding>{{Severity::Good, K::FaceFound},
                                       {Severity::Problem, K::OutsidePhoto},
                                       {Severity::Warning, K::HeadTilted},
                                       {Severity::Warning, K::Blurry}}));

  // Every group speaking at once. Flat halves 39 apart: uneven (above 38), and the step between
  // them still leaves the Laplacian variance (2 * 39^2 / 170) below 18.
  builder.left_level = 40;
  builder.right_level = 79;
  photo = builder.build();
  paint(photo, 0, 0, 600, 150, 255, 200, 160);
  paint(photo, 0, 0, 96, 132, 40, 40, 40);
  photo.outside_fraction = 0.01f;
  photo.frame.scale = 0.6f;
  EXPECT_EQ(
      kinds_for(photo, 9.0f, 3u, "2020-01-01", "2024-01-01"),
      (std::vector<K>{K::SeveralFaces, K::OutsidePhoto, K::SlightlyLowResolution, K::HeadTilted, K::BackgroundNotWhite,
                      K::BackgroundBusy, K::FaceTooDark, K::UnevenLight, K::Blurry, K::PhotoTooOld}));
}

TEST(RunChecks, TinyPhotosSkipTheRegionsThatDoNotFit) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{2u, 600u}, std::pair{600u, 300u}, std::pair{5u, 5u}}) {
    FinishedPhoto photo;
    photo.image = RgbImage(w, h);
    photo.frame.scale = 1.0f;
    const std::vector<K> kinds = kinds_for(photo);
    ASSERT_FALSE(kinds.empty());
    // Black corners where there are any; no face-region finding, because the region does not fit.
    for (const K kind : kinds) {
      EXPECT_TRUE(kind == K::FaceFound || kind == K::BackgroundNotWhite) << w << "x" << h;
    }
  }
}

TEST(RegionStats, SumsOnlyThePartInsideTheImage) {
  RgbImage image(4, 3);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      std::uint8_t* p = image.row(y) + x * 3;
      p[0] = 255;  // pure red: luma 76.245, chroma 255
    }
  }
  RegionStats stats;
  region_stats(image, 2, 1, 10, 10, stats);
  EXPECT_EQ(stats.count, 4u);
  EXPECT_DOUBLE_EQ(stats.luma_sum, 4 * 0.299 * 255);
  EXPECT_DOUBLE_EQ(stats.luma_sq_sum, 4 * (0.299 * 255) * (0.299 * 255));
  EXPECT_DOUBLE_EQ(stats.chroma_sum, 4 * 255.0);

  // Adds to what is there; empty and far-away rectangles add nothing, and huge ones do not wrap.
  region_stats(image, 0, 0, 1, 1, stats);
  EXPECT_EQ(stats.count, 5u);
  region_stats(image, 4, 0, 5, 5, stats);
  region_stats(image, 0, 0, 0, 3, stats);
  region_stats(image, 1, 1, std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max(),
               stats);
  EXPECT_EQ(stats.count, 5u + 6u);
}

TEST(ParseYmd, ReadsThreeSignedNumbersAtFixedPlaces) {
  struct Row {
    std::string_view text;
    std::optional<std::array<int, 3>> ymd;
  };
  const Row rows[] = {
      {"2024-01-15", std::array{2024, 1, 15}},
      {"2024-01-15T08:30:00Z", std::array{2024, 1, 15}},
      {"2024x01y15", std::array{2024, 1, 15}},
      {"+024-+1--5", std::array{24, 1, -5}},
      {"-001-02-03", std::array{-1, 2, 3}},
      {"2024-01-1", std::nullopt},
      {"", std::nullopt},
      {"2024-1a-15", std::nullopt},
      {"2024- 1-15", std::nullopt},
      {"20+4-01-15", std::nullopt},
      {"2024-+-15", std::nullopt},
      {"2024-01-+ ", std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<Ymd> got = parse_ymd(row.text);
    ASSERT_EQ(got.has_value(), row.ymd.has_value()) << row.text;
    if (got) {
      EXPECT_EQ(got->year, (*row.ymd)[0]) << row.text;
      EXPECT_EQ(got->month, (*row.ymd)[1]) << row.text;
      EXPECT_EQ(got->day, (*row.ymd)[2]) << row.text;
    }
  }
}

TEST(FindingNames, KindsInTableOrderWithTheirSeverities) {
  const std::pair<std::string_view, Severity> expected[] = {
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
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto kind = static_cast<FindingKind>(i);
    EXPECT_EQ(finding_kind_name(kind), expected[i].first);
    EXPECT_EQ(severity_of(kind), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(severity_name(Severity::Good), "Good");
  EXPECT_EQ(severity_name(Severity::Warning), "Warning");
  EXPECT_EQ(severity_name(Severity::Problem), "Problem");
}

}  // namespace
}  // namespace tavimoro
