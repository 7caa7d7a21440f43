/*
 * Follows a photo through the steps that lead to its two first marks. The photo is turned to grey,
 * a plan sets the reduced size and the minimum face, and the detector's boxes are divided by the
 * plan's factor to get back to photo coordinates. The boxes are then sorted by area, and the marks
 * are placed from the first one, or at fixed fractions of the photo when there is none. The early
 * tests check these steps one at a time with worked numbers; the last two run find_faces and
 * first_marks as a whole.
 */
#include "tavimoro/face.h"

#include <gtest/gtest.h>

#include "face_test_support.h"

namespace tavimoro {
namespace {

// White must stay 255, so the weighted sum may not fall even slightly short of it before
// truncation. The last pixel gives 2.126 + 14.304 + 2.166 = 18.596, which rounding would turn into
// 19.
TEST(ToGray709, TruncatesTheRec709Luma) {
  RgbImage image(5, 1);
  const std::uint8_t rgb[] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  std::copy(std::begin(rgb), std::end(rgb), image.pixels.begin());
  // 54.213, 182.376, 18.411 and 18.596 all truncate.
  EXPECT_EQ(to_gray709(image).pixels, (std::vector<std::uint8_t>{255, 54, 182, 18, 18}));
}

TEST(PlanDetection, ReducesToAThousandPixelsAndScalesTheMinimumFace) {
  struct Case {
    std::uint32_t width, height;
    std::uint32_t reduced_width, reduced_height;
    std::int32_t min_face;
  };
  // The reduced sides are rounded to nearest, but the minimum face is cut off: 666 / 12 = 55.5
  // gives 55 and 501 / 12 = 41.75 gives 41. It comes from the shorter reduced side and is never
  // below 20, even where that side is only 10 pixels, as for 20000 x 200.
  const Case cases[] = {
      {4000, 3000, 1000, 750, 62},                                // 750 / 12 = 62.5
      {900, 1200, 750, 1000, 62},   {600, 600, 600, 600, 50},     // at full size
      {230, 240, 230, 240, 20},                                   // 19 raised to the lowest
      {1000, 1000, 1000, 1000, 83},                               // not reduced at exactly 1000
      {3001, 2000, 1000, 666, 55},                                // 666.44
      {20000, 200, 1000, 10, 20},   {2000, 1001, 1000, 501, 41},  // 500.5 rounds away from zero
  };
  for (const Case& c : cases) {
    const DetectionPlan plan = plan_detection(c.width, c.height);
    EXPECT_EQ(plan.width, c.reduced_width) << c.width << " x " << c.height;
    EXPECT_EQ(plan.height, c.reduced_height) << c.width << " x " << c.height;
    EXPECT_EQ(plan.min_face, c.min_face) << c.width << " x " << c.height;
  }
  // The factor is reduced size over photo size, 1000 / 4000 here, so mapping back means dividing
  // by it.
  EXPECT_EQ(plan_detection(4000, 3000).factor, 0.25f);
  EXPECT_EQ(plan_detection(600, 600).factor, 1.0f);
}

TEST(FacesInPhoto, MapsBackAndPutsTheLargestFirst) {
  // The order goes by area, not score: the last box has the lowest score but comes first. The two
  // 120 x 120 boxes tie and need a stable sort, or 400 and 700 could change places.
  const face::Detection found[] = {
      {10, 10, 30, 30, 5.0},
      {400, 200, 120, 120, 9.5},  // equal areas keep the detector's order
      {700, 100, 120, 120, 12.0},
      {-42, 91, 246, 246, 4.25},
  };
  const std::vector<FaceBox> faces = faces_in_photo(found, 0.25f);
  ASSERT_EQ(faces.size(), 4u);
  // -42 / 0.25 = -168: a box that reaches past the photo's edge is passed on unclamped.
  EXPECT_EQ(faces[0].x, -168.0f);
  EXPECT_EQ(faces[0].w, 984.0f);
  EXPECT_EQ(faces[0].score, 4.25f);
  EXPECT_EQ(faces[1].x, 1600.0f);
  EXPECT_EQ(faces[1].y, 800.0f);
  EXPECT_EQ(faces[1].w, 480.0f);
  EXPECT_EQ(faces[1].h, 480.0f);
  EXPECT_EQ(faces[2].x, 2800.0f);
  EXPECT_EQ(faces[3].x, 40.0f);
  // 900 x 1200 is searched at 750 x 1000.
  const face::Detection one[] = {{100, 250, 50, 50, 3.0}};
  // The factor is 1000 / 1200 = 5/6, so 100 becomes 120, 250 becomes 300 and 50 becomes 60. As 5/6
  // has no exact binary form, these checks allow for rounding.
  const FaceBox mapped = faces_in_photo(one, plan_detection(900, 1200).factor).front();
  EXPECT_FLOAT_EQ(mapped.x, 120.0f);
  EXPECT_FLOAT_EQ(mapped.y, 300.0f);
  EXPECT_FLOAT_EQ(mapped.w, 60.0f);
}

TEST(MarksForFaces, PlacesTheHandlesAroundTheLargestFace) {
  struct Case {
    const char* what;
    std::vector<FaceBox> faces;
    Point top, chin;
  };
  // The top lies half a box height above the box and the chin 1.16 heights below the box's upper
  // edge, both at its centre column. In the first case that is 50 - 110 = -60, clamped to 0, and
  // 50 + 1.16 * 220 = 305.2. Only the first box counts, so the caller must pass the list sorted;
  // the second case ignores a smaller face with a higher score.
  const Case cases[] = {
      {"the worked box, top clamped", {{100, 50, 200, 220, 3}}, {200, 0}, {200, 305.2f}},
      {"first of a sorted list", {{400, 300, 200, 200, 3}, {0, 0, 100, 100, 9}}, {500, 200}, {500, 532}},
      {"centre beyond the right edge", {{950, 400, 100, 100, 3}}, {1000, 350}, {1000, 516}},
      {"chin below the bottom edge", {{500, 900, 100, 100, 3}}, {550, 850}, {550, 1000}},
      // 995 - 2 and 995 + 4.64 are 6.64 apart: the chin goes to the bottom, the top 8 above it.
      {"tiny box at the bottom edge", {{500, 995, 4, 4, 3}}, {502, 992}, {502, 1000}},
      {"no face", {}, {500, 180}, {500, 630}},
  };
  for (const Case& c : cases) {
    const FaceResult result = marks_for_faces(c.faces, 1000, 1000);
    EXPECT_EQ(result.face_count, c.faces.size()) << c.what;
    EXPECT_FLOAT_EQ(result.marks.top.x, c.top.x) << c.what;
    EXPECT_FLOAT_EQ(result.marks.top.y, c.top.y) << c.what;
    EXPECT_FLOAT_EQ(result.marks.chin.x, c.chin.x) << c.what;
    EXPECT_FLOAT_EQ(result.marks.chin.y, c.chin.y) << c.what;
  }
}

TEST(FirstMarks, FindsBothFacesOfTheTwoPeopleFixture) {
  const auto dir = face_test::fixture_dir();
  if (!dir) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set; the face fixtures live there";
  const GrayImage gray = face_test::read_pgm(*dir / "two_people.pgm");
  // Equal channels give back the same grey, so the detector sees the fixture itself.
  RgbImage photo(gray.width, gray.height);
  for (std::size_t i = 0; i < gray.pixels.size(); ++i) std::fill_n(photo.pixels.begin() + 3 * i, 3, gray.pixels[i]);
  const std::vector<FaceBox> faces = find_faces(photo);
  // Fatal, because both entries are indexed below.
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].x, 198.0f);
  EXPECT_EQ(faces[0].w, 154.0f);
  EXPECT_EQ(faces[1].x, 695.0f);
  EXPECT_EQ(faces[1].w, 143.0f);
  EXPECT_FLOAT_EQ(faces[1].score, 16.930489f);
  const FaceResult result = first_marks(photo);
  EXPECT_EQ(result.face_count, 2u);
  // The centre of the first box: 198 + 154 / 2.
  EXPECT_EQ(result.marks.top.x, 275.0f);
  EXPECT_EQ(result.marks.top.y, 0.0f);  // 29 - 77
  EXPECT_FLOAT_EQ(result.marks.chin.y, 29 + 1.16f * 154);
}

TEST(FirstMarks, FallsBackOnAPhotoWithoutFaces) {
  RgbImage flat(400, 300);
  std::fill(flat.pixels.begin(), flat.pixels.end(), std::uint8_t{128});
  const FaceResult result = first_marks(flat);
  EXPECT_EQ(result.face_count, 0u);
  // The fallback marks are fractions of the photo: 0.18 * 300 = 54, 0.63 * 300 = 189 and half of
  // the width 400.
  EXPECT_FLOAT_EQ(result.marks.top.y, 54.0f);
  EXPECT_FLOAT_EQ(result.marks.chin.y, 189.0f);
  EXPECT_FLOAT_EQ(result.marks.top.x, 200.0f);
}

}  // namespace
}  // namespace tavimoro
