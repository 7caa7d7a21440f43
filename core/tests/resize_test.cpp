/*
 * Tests image resizing with a triangle and a Lanczos kernel, first on cases whose answer is known
 * beforehand and then against independent implementations. The early tests each fix one property,
 * such as exact copies, constant pictures, rounding, channel separation or rows made in bands. Of
 * the two references, lanczos3_row sums in doubles and is compared within a tolerance, while
 * Reference works in floats and is compared byte for byte. A change to the library's kernel,
 * window or summation order that moves a single byte therefore has to be mirrored in Reference.
 * The tests share no mutable state, so their order does not matter.
 */
#include "tavimoro/resize.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace tavimoro {
namespace {

// The constructor's buffer is replaced outright, so the vector has to bring exactly w * h values;
// nothing here checks the count.
GrayImage gray(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels) {
  GrayImage image(w, h);
  image.pixels = std::move(pixels);
  return image;
}

// The seed comes from the size alone, so a given size asks for the same seed on every run: 7 by 3
// gives 7 * 31 + 3 = 220.
RgbImage noise(std::uint32_t w, std::uint32_t h) { return noise_image(w, h, w * 31u + h); }

TEST(ResizeTriangle, SameSizeIsAnExactCopy) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{7u, 3u}, std::pair{64u, 48u}}) {
    const RgbImage source = noise(w, h);
    const RgbImage copy = resize_triangle(source, w, h);
    EXPECT_EQ(copy.width, w);
    EXPECT_EQ(copy.height, h);
    EXPECT_EQ(copy.pixels, source.pixels) << w << "x" << h;
  }
}

TEST(ResizeTriangle, ConstantImageStaysConstant) {
  struct Row {
    std::uint32_t w, h, tw, th;
  };
  // Ratios lie far from 1 in both directions and, for 1000 to 999, barely above it; 640 by 480 to
  // 1 by 1 draws one pixel from the whole source. The bytes stay equal only if the weights sum so
  // close to 1 that rounding returns the value.
  const Row rows[] = {{100, 80, 33, 27}, {5, 7, 13, 11}, {640, 480, 1, 1}, {3, 1000, 2, 999}, {1, 1, 9, 4}};
  for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{137}, std::uint8_t{255}}) {
    for (const Row& row : rows) {
      const GrayImage source = gray(row.w, row.h, std::vector<std::uint8_t>(std::size_t{row.w} * row.h, value));
      const GrayImage result = resize_triangle(source, row.tw, row.th);
      ASSERT_EQ(result.pixels.size(), std::size_t{row.tw} * row.th);
      // ASSERT leaves the test at the first wrong pixel, so a bad case does not print one failure
      // per pixel.
      for (const std::uint8_t v : result.pixels) ASSERT_EQ(v, value) << row.w << "x" << row.h << " -> " << row.tw;
    }
  }
}

TEST(ResizeTriangle, HalvesWithAFilterTwoPixelsWide) {
  // Output 0 is centred at 1.0: source centres 0.5, 1.5, 2.5 weigh 0.75, 0.75, 0.25 (3:3:1).
  // Output 1 is centred at 3.0: 1.5, 2.5, 3.5 weigh 0.25, 0.75, 0.75 (1:3:3).
  const GrayImage source = gray(4, 1, {7, 14, 0, 70});
  // The values give whole results, (3 * 7 + 3 * 14 + 0) / 7 = 9 and (14 + 3 * 0 + 3 * 70) / 7 =
  // 32, which keeps the rounding rule out of this check.
  EXPECT_EQ(resize_triangle(source, 2, 1).pixels, (std::vector<std::uint8_t>{9, 32}));
  // The same along a column: the vertical filter is the same filter.
  const GrayImage column = gray(1, 4, {7, 14, 0, 70});
  EXPECT_EQ(resize_triangle(column, 1, 2).pixels, (std::vector<std::uint8_t>{9, 32}));
}

TEST(ResizeTriangle, DoublesByLinearInterpolationWithRepeatedEdges) {
  // Centres 0.25, 0.75, 1.25, 1.75 between source centres 0.5 and 1.5: a, 3a/4 + b/4, a/4 + 3b/4, b.
  const GrayImage source = gray(2, 1, {0, 100});
  EXPECT_EQ(resize_triangle(source, 4, 1).pixels, (std::vector<std::uint8_t>{0, 25, 75, 100}));
  // In two dimensions the passes multiply.
  const GrayImage square = gray(2, 2, {0, 100, 100, 200});
  // Widening the two source rows gives 0 25 75 100 and 100 125 175 200, and the output rows blend
  // these 1:0, 3:1, 1:3 and 0:1. The second pixel of the second row is 0.75 * 25 + 0.25 * 125 =
  // 50.
  EXPECT_EQ(resize_triangle(square, 4, 4).pixels, (std::vector<std::uint8_t>{0, 25, 75, 100,     //
                                                                             25, 50, 100, 125,   //
                                                                             75, 100, 150, 175,  //
                                                                             100, 125, 175, 200}));
}

TEST(ResizeTriangle, RoundsHalvesAwayFromZero) {
  // Each result is exactly x.5; rounding to even would give 0, 2, 254, 12 and 18.
  EXPECT_EQ(resize_triangle(gray(2, 1, {0, 1}), 1, 1).pixels, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(resize_triangle(gray(2, 1, {2, 3}), 1, 1).pixels, (std::vector<std::uint8_t>{3}));
  // A column, so here the half, 254.5, arises in the vertical direction.
  EXPECT_EQ(resize_triangle(gray(1, 2, {255, 254}), 1, 1).pixels, (std::vector<std::uint8_t>{255}));
  // The inner pixels are 12.5 and 17.5. Only 12.5 tells the two rules apart, since 17.5 becomes 18
  // under both.
  EXPECT_EQ(resize_triangle(gray(2, 1, {10, 20}), 4, 1).pixels, (std::vector<std::uint8_t>{10, 13, 18, 20}));
}

TEST(ResizeTriangle, ColourChannelsAreFilteredSeparately) {
  RgbImage source(2, 1);
  // Red rises from 0 to 100 while green falls from 200 to 0, so a channel mix-up changes the
  // bytes. Blue goes from 10 to 20 and lands on the halves 12.5 and 17.5, which become 13 and 18.
  source.pixels = {0, 200, 10, 100, 0, 20};
  const RgbImage result = resize_triangle(source, 4, 1);
  EXPECT_EQ(result.pixels, (std::vector<std::uint8_t>{0, 200, 10, 25, 150, 13, 75, 50, 18, 100, 0, 20}));
}

TEST(ResizeTriangle, BandsOfRowsEqualTheWholeResize) {
  RgbImage source(97, 131);
  for (std::size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
  for (const auto& [width, height] : {std::pair{40u, 53u}, std::pair{150u, 200u}}) {
    const RgbImage whole = resize_triangle(source, width, height);
    std::vector<std::uint8_t> banded(whole.pixels.size());
    const std::size_t stride = std::size_t{width} * 3;
    // Uneven bands, the last one asking for more rows than are left.
    for (std::uint32_t first = 0; first < height; first += 17) {
      // Each call gets the full target size as well as its band, because a row's weights depend on
      // the whole height. For 53 rows the bands start at 0, 17, 34 and 51, and the last has 2 rows
      // left. The buffer ends with the picture, so the callee must stop there rather than write
      // all 17.
      resize_triangle_rows(source, width, height, first, 17, banded.data() + first * stride);
    }
    EXPECT_EQ(banded, whole.pixels) << width << "x" << height;
  }
}

// The windowed sinc sinc(x) sinc(x / 3) for |x| < 3, worked out in doubles.
double lanczos3_reference(double x) {
  // The formula below would be 0 / 0 here; 1 is its limit.
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  const double pi_x = std::numbers::pi * x;
  return std::sin(pi_x) / pi_x * std::sin(pi_x / 3) / (pi_x / 3);
}

// One row of grey pixels resampled by the kernel stretched by the ratio when shrinking, taps cut at
// the edges and the weights normalised over those that remain.
std::vector<double> lanczos3_row(const std::vector<double>& row, std::size_t target) {
  const double ratio = static_cast<double>(row.size()) / static_cast<double>(target);
  // Never below 1: when enlarging, the kernel keeps its own width in source pixels, and only
  // shrinking widens it.
  const double stretch = std::max(ratio, 1.0);
  std::vector<double> out;
  for (std::size_t i = 0; i < target; ++i) {
    // Pixel centres sit at half positions, so for 24 pixels to 7 the first output is centred at
    // 0.5 * 24 / 7, about 1.71.
    const double centre = (static_cast<double>(i) + 0.5) * ratio;
    double sum = 0;
    double weights = 0;
    for (std::size_t j = 0; j < row.size(); ++j) {
      const double w = lanczos3_reference((static_cast<double>(j) + 0.5 - centre) / stretch);
      sum += w * row[j];
      weights += w;
    }
    // Left unrounded and unclamped, so values can fall outside 0 to 255; the ringing test relies
    // on seeing them.
    out.push_back(sum / weights);
  }
  return out;
}

RgbImage grey_rgb(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& values) {
  RgbImage image(w, h);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) image.pixels[i * 3 + c] = values[i];
  }
  return image;
}

TEST(ResizeLanczos3, SameSizeIsAnExactCopyAndAConstantStaysConstant) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{7u, 3u}, std::pair{64u, 48u}}) {
    const RgbImage source = noise(w, h);
    EXPECT_EQ(resize_lanczos3(source, w, h).pixels, source.pixels) << w << "x" << h;
  }
  for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{137}, std::uint8_t{255}}) {
    const RgbImage source = grey_rgb(40, 30, std::vector<std::uint8_t>(1200, value));
    for (const auto& [tw, th] : {std::pair{13u, 11u}, std::pair{97u, 71u}, std::pair{1u, 1u}}) {
      const RgbImage result = resize_lanczos3(source, tw, th);
      for (const std::uint8_t v : result.pixels) ASSERT_EQ(v, value) << tw << "x" << th;
    }
  }
}

// Shrinking and enlarging a row with a sharp edge and some texture, against the same sums in doubles:
// the negative lobes show as an undershoot before the edge and an overshoot after it, clamped to bytes.
TEST(ResizeLanczos3, FollowsTheWindowedSincAndClampsItsRinging) {
  // There are 24 pixels, and the first six are flat at 20; the last check of this test counts on
  // both numbers.
  const std::vector<std::uint8_t> row = {20, 20,  20, 20,  20, 20, 230, 230, 230, 230, 90,  160,
                                         40, 200, 10, 250, 0,  0,  0,   0,   255, 255, 255, 255};
  const std::vector<double> values(row.begin(), row.end());
  bool rang = false;
  for (const std::size_t target : {std::size_t{7}, std::size_t{16}, std::size_t{37}, std::size_t{96}}) {
    const std::vector<double> expected = lanczos3_row(values, target);
    for (const bool vertical : {false, true}) {
      // The same row is laid out as a single column when vertical, so both directions are held to
      // one set of expected sums.
      const auto width = static_cast<std::uint32_t>(vertical ? 1 : row.size());
      const auto height = static_cast<std::uint32_t>(vertical ? row.size() : 1);
      const RgbImage result =
          resize_lanczos3(grey_rgb(width, height, row), vertical ? 1 : static_cast<std::uint32_t>(target),
                          vertical ? static_cast<std::uint32_t>(target) : 1);
      ASSERT_EQ(result.pixels.size(), target * 3);
      for (std::size_t i = 0; i < target; ++i) {
        const double clamped = std::clamp(expected[i], 0.0, 255.0);
        // Rounding to a byte accounts for up to 0.5 of the difference; the other 0.01 is room for
        // float against double arithmetic.
        EXPECT_NEAR(result.pixels[i * 3], clamped, 0.51) << target << (vertical ? " rows, at " : " columns, at ") << i;
        EXPECT_EQ(result.pixels[i * 3 + 1], result.pixels[i * 3]);
        EXPECT_EQ(result.pixels[i * 3 + 2], result.pixels[i * 3]);
      }
    }
    // Guards the test data: without a value more than 1 outside the byte range, the clamping above
    // would go unexercised.
    for (const double v : expected) rang = rang || v < -1 || v > 256;
  }
  EXPECT_TRUE(rang) << "the row is meant to make the kernel ring past the byte range";
  // Enlarging the flat start before the edge dips below its level: a triangle filter never would.
  const RgbImage enlarged = resize_lanczos3(grey_rgb(static_cast<std::uint32_t>(row.size()), 1, row), 96, 1);
  // 24 pixels become 96, four outputs for each, so the six flat pixels cover the first 24 outputs
  // of 3 bytes.
  EXPECT_LT(*std::min_element(enlarged.pixels.begin(), enlarged.pixels.begin() + 24 * 3), 20);
}

// The resize as its header describes it, in the plainest code: a full vertical pass into floats,
// then a full horizontal pass, each sum taken in tap order and rounded with std::round.
struct Reference {
  using Kernel = float (*)(float);
  static float triangle(float x) { return std::max(0.0f, 1.0f - std::fabs(x)); }
  static float lanczos3(float x) {
    x = std::fabs(x);
    if (x < 1e-6f) return 1.0f;
    if (x >= 3.0f) return 0.0f;
    const float pi_x = std::numbers::pi_v<float> * x;
    // The product of the two sincs with its denominators merged: (pi x) * (pi x / 3) is (pi x)^2 /
    // 3, which puts the 3 on top.
    return 3.0f * std::sin(pi_x) * std::sin(pi_x / 3.0f) / (pi_x * pi_x);
  }
  // The window of one output pixel: weights[k] belongs to source index first + k, without gaps.
  struct Tap {
    std::uint32_t first = 0;
    std::vector<float> weights;
  };
  static std::vector<Tap> filter(std::uint32_t from, std::uint32_t to, Kernel kernel, float radius) {
    std::vector<Tap> taps(to);
    const float ratio = static_cast<float>(from) / static_cast<float>(to);
    const float stretch = std::max(ratio, 1.0f);
    for (std::uint32_t i = 0; i < to; ++i) {
      const float centre = (static_cast<float>(i) + 0.5f) * ratio;
      // Signed, because the window can begin before the picture. For 4 to 2 with radius 1, output
      // 0 has centre 1 and stretch 2, so the window -1 to 3 is cut to the indices 0, 1 and 2.
      const auto left = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - radius * stretch)), 0,
                                                 std::int64_t{from} - 1);
      // The lower bound left + 1 keeps at least one tap, and it cannot exceed from because left is
      // at most from - 1.
      const auto right = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + radius * stretch)),
                                                  left + 1, std::int64_t{from});
      taps[i].first = static_cast<std::uint32_t>(left);
      float sum = 0;
      for (std::int64_t j = left; j < right; ++j) {
        // Subtracting 0.5 turns the centre into index coordinates. In the 4 to 2 case the
        // arguments are -0.25, 0.25 and 0.75, which weigh 0.75, 0.75 and 0.25 before the division
        // by 1.75.
        taps[i].weights.push_back(kernel((static_cast<float>(j) - (centre - 0.5f)) / stretch));
        sum += taps[i].weights.back();
      }
      // A zero sum leaves the weights as they are, since dividing would fill them with NaN or
      // infinity.
      if (sum != 0)
        for (float& w : taps[i].weights) w /= sum;
    }
    return taps;
  }
  static std::vector<std::uint8_t> resize(const std::vector<std::uint8_t>& pixels, std::uint32_t w, std::uint32_t h,
                                          std::uint32_t channels, std::uint32_t tw, std::uint32_t th, Kernel kernel,
                                          float radius) {
    const std::vector<Tap> vertical = filter(h, th, kernel, radius);
    const std::vector<Tap> horizontal = filter(w, tw, kernel, radius);
    const std::size_t stride = std::size_t{w} * channels;
    // Holds th rows still at source width. It starts at zero because the taps are added in place,
    // and it stays in floats so that nothing is rounded or clamped between the passes.
    std::vector<float> columns(stride * th, 0.0f);
    for (std::uint32_t y = 0; y < th; ++y)
      for (std::size_t k = 0; k < vertical[y].weights.size(); ++k)
        for (std::size_t i = 0; i < stride; ++i)
          columns[y * stride + i] +=
              vertical[y].weights[k] * static_cast<float>(pixels[(vertical[y].first + k) * stride + i]);
    std::vector<std::uint8_t> out(std::size_t{tw} * th * channels);
    for (std::uint32_t y = 0; y < th; ++y)
      for (std::uint32_t x = 0; x < tw; ++x)
        for (std::uint32_t c = 0; c < channels; ++c) {
          float sum = 0;
          for (std::size_t k = 0; k < horizontal[x].weights.size(); ++k)
            sum += horizontal[x].weights[k] * columns[y * stride + (horizontal[x].first + k) * channels + c];
          // Clamping comes before the cast, as converting a float outside the byte range is
          // undefined and Lanczos sums can go below 0 or above 255.
          out[(std::size_t{y} * tw + x) * channels + c] =
              static_cast<std::uint8_t>(std::clamp(std::round(sum), 0.0f, 255.0f));
        }
    return out;
  }
};

// Every way of making a resize (grey, RGB, the fused grey reduction, bands on several threads,
// Lanczos) gives the reference's bytes, on sizes that reach every vector width and its tail, filters
// narrower and wider than the fixed-tap forms, and noise, hard edges and near-constant pictures.
TEST(ResizeTriangle, EveryFormMatchesThePlainReference) {
  std::uint32_t seed = 99;
  // The unsigned product wraps modulo 2^32 by design of such generators. With the fixed seed every
  // run draws the same cases, and adding or moving a draw changes all the later ones.
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  Workers three(3);
  for (int round = 0; round < 120; ++round) {
    // Every tenth round, from round 0 on, allows widths up to 2500 shrunk to at most 40. At 2500
    // to 40 the ratio is 62.5, and a triangle window spans about 125 pixels. The 1 + keeps each
    // size above zero.
    const std::uint32_t w = 1 + next() % (round % 10 == 0 ? 2500 : 160);
    const std::uint32_t h = 1 + next() % 160;
    const std::uint32_t tw = 1 + next() % (round % 10 == 0 ? 40 : 200);
    const std::uint32_t th = 1 + next() % 200;
    RgbImage rgb(w, h);
    const std::uint32_t kind = next() % 3;
    // Kind 0 is noise over all byte values, kind 1 only 0 or 255, and kind 2 stays within 120 to
    // 123.
    for (std::uint8_t& v : rgb.pixels)
      v = static_cast<std::uint8_t>(kind == 0 ? next() >> 24 : kind == 1 ? (next() >> 31) * 255 : 120 + (next() >> 30));
    const std::string size =
        std::to_string(w) + "x" + std::to_string(h) + " -> " + std::to_string(tw) + "x" + std::to_string(th);

    const std::vector<std::uint8_t> expected_rgb =
        Reference::resize(rgb.pixels, w, h, 3, tw, th, Reference::triangle, 1.0f);
    EXPECT_EQ(resize_triangle(rgb, tw, th).pixels, expected_rgb) << size;
    EXPECT_EQ(resize_triangle(rgb, tw, th, three).pixels, expected_rgb) << size << " on three threads";
    EXPECT_EQ(resize_lanczos3(rgb, tw, th).pixels,
              Reference::resize(rgb.pixels, w, h, 3, tw, th, Reference::lanczos3, 3.0f))
        << size << " Lanczos";

    // Grey is taken first and stored as bytes, then filtered. The fused reduction has to match
    // that order; greying an already resized RGB picture can round differently.
    GrayImage grey(w, h);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i)
      grey.pixels[i] = gray709(rgb.pixels[3 * i], rgb.pixels[3 * i + 1], rgb.pixels[3 * i + 2]);
    const std::vector<std::uint8_t> expected_grey =
        Reference::resize(grey.pixels, w, h, 1, tw, th, Reference::triangle, 1.0f);
    EXPECT_EQ(resize_triangle(grey, tw, th).pixels, expected_grey) << size << " grey";
    EXPECT_EQ(resize_triangle_gray709(rgb, tw, th).pixels, expected_grey) << size << " from RGB";
    EXPECT_EQ(resize_triangle_gray709(rgb, tw, th, three).pixels, expected_grey)
        << size << " from RGB on three threads";
  }
}

// The reduction's grey rows take a vector path with a float division; over every colour there is, at
// the same size (a copy), it gives the integer formula's value.
TEST(ResizeTriangle, GreyOfEveryColourIsTheIntegerFormula) {
  // 4096 * 4096 is 2^24, one pixel for each 24-bit colour, with the pixel index serving as the
  // colour. The RGB buffer alone takes 48 MiB.
  RgbImage colours(4096, 4096);
  for (std::uint32_t i = 0; i < (1u << 24); ++i) {
    colours.pixels[std::size_t{i} * 3] = static_cast<std::uint8_t>(i >> 16);
    colours.pixels[std::size_t{i} * 3 + 1] = static_cast<std::uint8_t>(i >> 8);
    colours.pixels[std::size_t{i} * 3 + 2] = static_cast<std::uint8_t>(i);
  }
  const GrayImage grey = resize_triangle_gray709(colours, 4096, 4096);
  ASSERT_EQ(grey.pixels.size(), std::size_t{1} << 24);
  // Mismatches are counted and checked once, instead of running 16 million expectations.
  std::size_t wrong = 0;
  for (std::uint32_t i = 0; i < (1u << 24); ++i) {
    // The weights add up to 10000, so white gives exactly 255, and the largest sum, 2550000, fits
    // in 32 bits. Division truncates: pure blue is 722 * 255 / 10000 = 18.411, stored as 18.
    const auto expected =
        static_cast<std::uint8_t>((2126u * (i >> 16) + 7152u * ((i >> 8) & 255) + 722u * (i & 255)) / 10000u);
    if (grey.pixels[i] != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace tavimoro
