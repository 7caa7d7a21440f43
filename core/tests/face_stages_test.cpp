#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <array>
#include <random>
#include <vector>

#include "../src/face/mlp.h"
#include "../src/face/nms.h"
#include "../src/face/resample.h"
#include "../src/face/surf.h"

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
          {{0, 0, 10, 8}, 1.0},     // 0.8 of the best box
          {{0, 0, 10, 10}, 3.0},    // the best
          {{50, 50, 5, 5}, 2.5},    // apart
          {{0, 0, 10, 9}, 0.25},    // 0.9 of the best
          {{100, 0, 10, 10}, 0.5},  // apart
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
  const std::vector<Candidate> found =
      suppress({{{0, 0, 10, 10}, 5.0}, {{100, 0, 10, 10}, 4.0}, {{100, 0, 10, 10}, 3.0}}, 0.3f);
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

// A window cut the plain way: every pixel blended from its four neighbours (zero outside the image),
// which blend_rows matches byte for byte.
WindowPixels plain_window(const std::vector<std::uint8_t>& image, std::int32_t width, std::int32_t height,
                          const Box& box) {
  const auto pixel = [&](std::int64_t x, std::int64_t y) -> double {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return image[static_cast<std::size_t>(y * width + x)];
  };
  WindowPixels window{};
  if (box.w == WINDOW_SIDE) {
    for (std::int32_t y = 0; y < WINDOW_SIDE; ++y)
      for (std::int32_t x = 0; x < WINDOW_SIDE; ++x)
        window[static_cast<std::size_t>(y * WINDOW_SIDE + x)] = static_cast<std::uint8_t>(pixel(box.x + x, box.y + y));
    return window;
  }
  std::array<AxisTaps, WINDOW_SIDE> taps;
  axis_taps(box.w, taps);
  for (std::size_t y = 0; y < WINDOW_SIDE; ++y) {
    for (std::size_t x = 0; x < WINDOW_SIDE; ++x) {
      const std::int64_t sx = box.x + taps[x].first, sy = box.y + taps[y].first;
      window[y * WINDOW_SIDE + x] =
          blend(taps[x], taps[y], pixel(sx, sy), pixel(sx + 1, sy), pixel(sx, sy + 1), pixel(sx + 1, sy + 1));
    }
  }
  return window;
}

// The eight gradient channels of a window summed over one cell, straight from their definition.
std::array<std::int32_t, 8> plain_cell(const WindowPixels& w, std::int32_t x0, std::int32_t y0, std::int32_t cw,
                                       std::int32_t ch) {
  const auto at = [&](std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(w[static_cast<std::size_t>(y * WINDOW_SIDE + x)]);
  };
  std::array<std::int32_t, 8> sums{};
  for (std::int32_t y = y0; y < y0 + ch; ++y) {
    for (std::int32_t x = x0; x < x0 + cw; ++x) {
      const std::int32_t gx = x == 0                 ? 2 * (at(1, y) - at(0, y))
                              : x == WINDOW_SIDE - 1 ? 2 * (at(x, y) - at(x - 1, y))
                                                     : at(x + 1, y) - at(x - 1, y);
      const std::int32_t gy = y == 0                 ? 2 * (at(x, 1) - at(x, 0))
                              : y == WINDOW_SIDE - 1 ? 2 * (at(x, y) - at(x, y - 1))
                                                     : at(x, y + 1) - at(x, y - 1);
      const std::array<std::int32_t, 8> channels{
          gy >= 0 ? gx : 0, gy >= 0 ? std::abs(gx) : 0, gy < 0 ? gx : 0, gy < 0 ? std::abs(gx) : 0,
          gx >= 0 ? gy : 0, gx >= 0 ? std::abs(gy) : 0, gx < 0 ? gy : 0, gx < 0 ? std::abs(gy) : 0};
      for (std::size_t c = 0; c < 8; ++c) sums[c] += channels[c];
    }
  }
  return sums;
}

// The vector paths (chosen by the processor) cut and describe windows as the plain definitions do,
// for boxes inside the image, across its edges, larger and smaller than the window.
TEST(Window, CutsAndFeaturesMatchTheirPlainDefinitions) {
  std::mt19937 random(5);
  const std::int32_t width = 157, height = 131;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width * height));
  for (std::uint8_t& v : image) v = static_cast<std::uint8_t>(random());
  const Box boxes[] = {{0, 0, 40, 40},  {10, 7, 23, 23},    {50, 40, 64, 64}, {117, 91, 40, 40}, {100, 60, 57, 57},
                       {-9, 5, 31, 31}, {140, 120, 48, 48}, {3, 3, 2, 2},     {20, 30, 97, 97},  {-60, -60, 45, 45}};
  WindowFeatures features;
  for (const Box& box : boxes) {
    const std::string what = std::to_string(box.x) + "," + std::to_string(box.y) + " side " + std::to_string(box.w);
    WindowPixels window{};
    extract_window(image.data(), width, height, box, window);
    EXPECT_EQ(window, plain_window(image, width, height, box)) << what;

    features.compute(window);
    // Patch 0 is the 16 x 16 one at the corner; each of its four cells is 8 x 8.
    std::array<float, PATCH_VALUES> values{};
    features.patch(0, values);
    std::array<std::int32_t, PATCH_VALUES> raw{};
    double squares = 0;
    for (std::int32_t cell = 0; cell < 4; ++cell) {
      const auto sums = plain_cell(window, (cell % 2) * 8, (cell / 2) * 8, 8, 8);
      for (std::size_t c = 0; c < 8; ++c) raw[static_cast<std::size_t>(cell) * 8 + c] = sums[c];
    }
    for (const std::int32_t v : raw) squares += static_cast<double>(v) * v;
    for (std::size_t i = 0; i < PATCH_VALUES; ++i) {
      const float expected = squares == 0 ? 0.0f : static_cast<float>(raw[i]) / static_cast<float>(std::sqrt(squares));
      EXPECT_EQ(values[i], expected) << what << " value " << i;
    }
  }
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
