#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "../src/face/mlp.h"
#include "../src/face/nms.h"
#include "../src/face/resample.h"

namespace tavimoro::face {
namespace {

struct Keyed {
  int key;
  int index;
};

bool higher(const Keyed& a, const Keyed& b) { return a.key > b.key; }

std::vector<int> order(const std::vector<Keyed>& items) {
  std::vector<int> indices;
  for (const Keyed& k : items) indices.push_back(k.index);
  return indices;
}

std::vector<Keyed> random_keys(std::mt19937& random, std::size_t n, int distinct) {
  std::uniform_int_distribution<int> key(1, distinct);
  std::vector<Keyed> items;
  for (std::size_t i = 0; i < n; ++i) items.push_back({key(random), static_cast<int>(i)});
  return items;
}

#ifdef __GLIBCXX__
// The port must leave ties exactly where GCC's own sort leaves them; checked here against the
// library itself, so only where that library is the one in use.
TEST(NmsSort, LeavesTiesWhereTheLibstdcxxIntrosortDoes) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 300)(random);
    std::vector<Keyed> ours = random_keys(random, n, 1 + round % 6);
    std::vector<Keyed> theirs = ours;
    unstable_sort(std::span(ours), higher);
    std::sort(theirs.begin(), theirs.end(), higher);
    ASSERT_EQ(order(ours), order(theirs)) << "round " << round << ", " << n << " items";
  }
}

TEST(NmsSort, HeapFallbackLeavesTiesWhereTheLibstdcxxHeapSortDoes) {
  std::mt19937 random(11);
  for (int round = 0; round < 100; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(17, 200)(random);
    std::vector<Keyed> ours = random_keys(random, n, 1 + round % 5);
    std::vector<Keyed> theirs = ours;
    detail::Introsort<Keyed, decltype(&higher)>{std::span(ours), &higher}.heap_sort(0, static_cast<std::ptrdiff_t>(n));
    std::partial_sort(theirs.begin(), theirs.end(), theirs.end(), higher);
    ASSERT_EQ(order(ours), order(theirs)) << "round " << round;
  }
}
#endif

TEST(Suppress, MergesOnlyAboveTheOverlapAndAddsTheScores) {
  // Overlap 90/100 merges; exactly 80/100 rounds to 0.8f and does not; no overlap never does.
  const std::vector<Candidate> found = suppress(
      {
          {{0, 0, 10, 8}, 1.0},    // 0.8 of the best box
          {{0, 0, 10, 10}, 3.0},   // the best
          {{50, 50, 5, 5}, 2.5},   // apart
          {{0, 0, 10, 9}, 0.25},   // 0.9 of the best
          {{100, 0, 10, 10}, 0.5}, // apart
      },
      0.8f);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].box.h, 10);
  EXPECT_EQ(found[0].score, 3.25);
  EXPECT_EQ(found[1].box.x, 50);
  EXPECT_EQ(found[2].box.h, 8);
  EXPECT_EQ(found[2].score, 1.0);
  EXPECT_EQ(found[3].box.x, 100);
}

TEST(Suppress, KeepsTheOrderOfTheBoxesOwnScoresAfterMerging) {
  // The second box swallows a third and ends up above the first, but stays behind it.
  const std::vector<Candidate> found = suppress(
      {{{0, 0, 10, 10}, 5.0}, {{100, 0, 10, 10}, 4.0}, {{100, 0, 10, 10}, 3.0}}, 0.3f);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].score, 5.0);
  EXPECT_EQ(found[1].score, 7.0);
}

TEST(Resample, ExtrapolatesTheLastColumnAndKeepsTheLowEightBits) {
  // Doubling the width puts the last column 1.5 steps past the first: 1.5 * 200 = 300 wraps to
  // 44, and -0.5 * 200 = -100 wraps to 156.
  const std::array<std::uint8_t, 4> rising{0, 200, 0, 200};
  const std::array<std::uint8_t, 4> falling{200, 0, 200, 0};
  std::array<AxisTaps, 4> x_taps;
  std::array<AxisTaps, 2> y_taps;
  axis_taps(2, x_taps);
  axis_taps(2, y_taps);
  std::array<std::uint8_t, 8> out{};
  std::vector<double> rows;
  resample_rows(rising.data(), 2, x_taps, y_taps, out.data(), 0, 2, rows);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0, 100, 200, 44, 0, 100, 200, 44}));
  resample_rows(falling.data(), 2, x_taps, y_taps, out.data(), 0, 2, rows);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{200, 100, 0, 156, 200, 100, 0, 156}));
  EXPECT_EQ(wrap_to_byte(-25.3), 231);
  EXPECT_EQ(wrap_to_byte(382.5), 126);
  EXPECT_EQ(wrap_to_byte(-0.4), 0);
}

TEST(DotLanes, VectorPathRoundsExactlyLikeTheLaneByLaneOrder) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (std::int32_t n : {0, 1, 3, 4, 5, 8, 20, 127, 128, 512}) {
    std::vector<float> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    for (float& v : a) v = value(random);
    for (float& v : b) v = value(random) * 1e3f;
    EXPECT_EQ(dot_lanes(a.data(), b.data(), n), dot_lanes_scalar(a.data(), b.data(), n)) << n;
  }
  // The last four terms are added one by one after the lanes are combined, so 1e8 swallows the
  // lane sum 4 and only the final 1 + 1 survive; running all eight terms through the lanes gives 4.
  const std::array<float, 8> a{1, 1, 1, 1, 1e8f, -1e8f, 1, 1};
  const std::array<float, 8> ones{1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(dot_lanes(a.data(), ones.data(), 8), 2.0f);
  EXPECT_EQ(dot_lanes_scalar(a.data(), ones.data(), 8), 2.0f);
}

}  // namespace
}  // namespace tavimoro::face
