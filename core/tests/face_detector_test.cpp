/*
 * Checks the detector end to end: the boxes it returns, the images on which it must find nothing,
 * the settings it refuses and how many windows pass each internal step. Every test starts from one
 * helper that fixes the score threshold, scale factor and window step, so a test chooses only the
 * minimum face and the thread count. The two fixture tests compare with recorded results and skip
 * when no fixtures are read; the other two build their images in memory. Inner counts come out
 * through the StageCounts passed as the second argument of detect.
 */
#include "tavimoro/face_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "face_test_support.h"
#include "tavimoro/assets.h"

namespace tavimoro::face {
namespace {

using face_test::Fixture;

// The recorded faces and TRACES hold for these exact settings. Another scale factor or step moves
// the windows and so changes the expected numbers.
Detector application_detector(std::int32_t min_face, unsigned threads) {
  std::expected<Detector, std::string> detector = Detector::create(assets::face_model());
  EXPECT_TRUE(detector) << detector.error();
  detector->set_min_face_size(min_face);
  detector->set_score_threshold(2.0f);
  detector->set_pyramid_scale_factor(0.8f);
  detector->set_window_step(4, 4);
  detector->set_thread_count(threads);
  return std::move(*detector);
}

// Six decimals and single spaces, because whole lines are compared as strings with fixture.faces;
// a change of precision or field order here would break every comparison.
std::string line(const Detection& d) {
  char text[96];
  std::snprintf(text, sizeof text, "%d %d %d %d %.6f", d.x, d.y, d.w, d.h, d.score);
  return text;
}

// An empty result means either no directory or no fixtures in it. The callers do the skipping,
// since GTEST_SKIP returns from the function it stands in and would not end the test from a
// helper.
std::vector<Fixture> fixtures_or_skip() {
  const auto dir = face_test::fixture_dir();
  if (!dir) return {};
  return face_test::read_fixtures(*dir);
}

TEST(FaceDetector, FindsExactlyTheExpectedFacesOnEveryFixture) {
  const std::vector<Fixture> fixtures = fixtures_or_skip();
  if (fixtures.empty()) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set; the face fixtures live there";
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    // The result must not depend on the thread count, down to the order of the boxes.
    for (unsigned threads : {1u, 4u}) {
      const std::vector<Detection> found = application_detector(fixture.min_face, threads).detect(fixture.image);
      std::vector<std::string> lines;
      for (const Detection& d : found) lines.push_back(line(d));
      EXPECT_EQ(lines, fixture.faces) << threads << " threads";
      // EXPECT_EQ does not end the test, so the lists may differ in length here and the loop stops
      // at the shorter one. The numeric check tells a drift in the last decimals, which fails only
      // the string comparison, from a score that is really different.
      for (std::size_t i = 0; i < found.size() && i < fixture.faces.size(); ++i) {
        double x, y, w, h, score;
        std::sscanf(fixture.faces[i].c_str(), "%lf %lf %lf %lf %lf", &x, &y, &w, &h, &score);
        EXPECT_NEAR(found[i].score, score, 1e-4);
      }
    }
  }
}

TEST(FaceDetector, FindsNothingWhereNoWindowFitsOrTheImageIsInconsistent) {
  // Claims 64 x 64 = 4096 pixels but holds 100.
  GrayImage inconsistent(64, 64);
  inconsistent.pixels.resize(100);
  GrayImage flat(300, 200);
  std::fill(flat.pixels.begin(), flat.pixels.end(), std::uint8_t{90});  // fails the contrast gate
  GrayImage stripes(300, 200);
  // Runs of three pixels, 5 then 250. A cycle is 6 pixels and 300 is a multiple of 6, so each row
  // starts alike and the image shows upright bars: strong contrast, but no face.
  for (std::size_t i = 0; i < stripes.pixels.size(); ++i) stripes.pixels[i] = (i / 3) % 2 ? 250 : 5;
  const GrayImage images[] = {
      GrayImage(), GrayImage(1, 1), GrayImage(2, 2), GrayImage(1, 500), GrayImage(39, 39), inconsistent, flat, stripes};
  const Detector detector = application_detector(20, 2);
  for (const GrayImage& image : images) {
    EXPECT_TRUE(detector.detect(image).empty()) << image.width << " x " << image.height;
  }
  // A minimum face larger than the shorter side leaves no pyramid level at all.
  StageCounts counts;
  // The first scale, 40 / 201 or about 0.199, is already below the lowest one, 40 / 200 = 0.2.
  EXPECT_TRUE(application_detector(201, 1).detect(flat, counts).empty());
  EXPECT_EQ(counts.levels, 0u);
}

TEST(FaceDetector, KeepsItsSettingsWhenGivenValuesOutOfRange) {
  Detector detector = application_detector(20, 1);
  EXPECT_FALSE(detector.set_min_face_size(19));
  EXPECT_FALSE(detector.set_score_threshold(-0.5f));
  EXPECT_FALSE(detector.set_pyramid_scale_factor(0.995f));
  EXPECT_FALSE(detector.set_pyramid_scale_factor(0.0f));
  EXPECT_FALSE(detector.set_window_step(0, 4));
  EXPECT_TRUE(detector.set_window_step(4, 4));
  EXPECT_TRUE(detector.set_pyramid_scale_factor(0.99f));
  // 40 / 20 = 2 first, then times 0.5 while at least 40 / 200.
  EXPECT_TRUE(detector.set_pyramid_scale_factor(0.5f));
  GrayImage image(200, 300);
  StageCounts counts;
  detector.detect(image, counts);
  // The scales are 2, 1, 0.5 and 0.25; the next, 0.125, is below 0.2. The helper's factor of 0.8
  // would give 11 levels, so the count also shows that the last accepted factor is in use.
  EXPECT_EQ(counts.levels, 4u);
}

// Windows let through by each step on each fixture (told apart by image size): LAB views accepted
// and kept, then input, accepted and kept of the three MLP stages.
struct Trace {
  std::uint32_t width, height;
  std::size_t accepted[3];
  std::size_t kept[3];
  std::size_t mlp[3][3];
};

// The numbers in a row are linked: the windows kept by the three views add up to the input of the
// first MLP stage (61 + 562 + 593 = 1216), and what one stage keeps is the input of the next (156,
// then 10).
constexpr Trace TRACES[] = {
    {451, 300, {63, 638, 683}, {61, 562, 593}, {{1216, 192, 156}, {156, 10, 10}, {10, 0, 0}}},
    {427, 240, {69, 443, 507}, {61, 353, 404}, {{818, 303, 216}, {216, 75, 75}, {75, 36, 3}}},
    {432, 1000, {43, 439, 564}, {42, 364, 461}, {{867, 197, 159}, {159, 43, 43}, {43, 6, 2}}},
    {800, 1000, {91, 568, 564}, {78, 436, 429}, {{943, 376, 288}, {288, 88, 88}, {88, 27, 2}}},
    {550, 694, {74, 429, 433}, {62, 342, 341}, {{745, 203, 151}, {151, 54, 54}, {54, 23, 1}}},
    {1000, 587, {75, 574, 581}, {63, 461, 453}, {{977, 263, 199}, {199, 61, 61}, {61, 35, 2}}},
    {500, 332, {154, 737, 757}, {125, 621, 648}, {{1394, 502, 297}, {297, 163, 163}, {163, 130, 6}}},
    {480, 438, {105, 619, 607}, {93, 548, 526}, {{1167, 539, 398}, {398, 130, 130}, {130, 84, 8}}},
    {500, 334, {158, 654, 666}, {125, 545, 547}, {{1217, 690, 406}, {406, 215, 215}, {215, 145, 9}}},
};

TEST(FaceDetector, LetsThroughTheExpectedNumberOfWindowsAtEachStage) {
  const std::vector<Fixture> fixtures = fixtures_or_skip();
  if (fixtures.empty()) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set; the face fixtures live there";
  for (const Trace& trace : TRACES) {
    // The sizes in TRACES all differ. A second fixture of a listed size could be picked instead of
    // the intended one, since find_if takes the first match.
    const auto fixture = std::find_if(fixtures.begin(), fixtures.end(), [&](const Fixture& f) {
      return f.image.width == trace.width && f.image.height == trace.height;
    });
    ASSERT_NE(fixture, fixtures.end()) << "no fixture of " << trace.width << " x " << trace.height;
    SCOPED_TRACE(fixture->name);
    StageCounts counts;
    application_detector(fixture->min_face, 0).detect(fixture->image, counts);
    // At factor 0.8, twelve levels need a shorter side of about 11.64 to 14.55 minimum faces; 300
    // / 25 = 12 is one such case.
    EXPECT_EQ(counts.levels, 12u);
    EXPECT_EQ(counts.views_accepted, std::vector<std::size_t>(trace.accepted, trace.accepted + 3));
    EXPECT_EQ(counts.views_kept, std::vector<std::size_t>(trace.kept, trace.kept + 3));
    ASSERT_EQ(counts.mlp.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(counts.mlp[k].input, trace.mlp[k][0]) << "stage " << k;
      EXPECT_EQ(counts.mlp[k].accepted, trace.mlp[k][1]) << "stage " << k;
      EXPECT_EQ(counts.mlp[k].kept, trace.mlp[k][2]) << "stage " << k;
    }
  }
}

}  // namespace
}  // namespace tavimoro::face
