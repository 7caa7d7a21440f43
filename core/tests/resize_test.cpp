#include "tavimoro/resize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tavimoro {
namespace {

GrayImage gray(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels) {
  GrayImage image(w, h);
  image.pixels = std::move(pixels);
  return image;
}

RgbImage noise(std::uint32_t w, std::uint32_t h) {
  RgbImage image(w, h);
  std::uint32_t seed = w * 31u + h;
  for (std::uint8_t& v : image.pixels) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  return image;
}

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
  const Row rows[] = {{100, 80, 33, 27}, {5, 7, 13, 11}, {640, 480, 1, 1}, {3, 1000, 2, 999}, {1, 1, 9, 4}};
  for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{137}, std::uint8_t{255}}) {
    for (const Row& row : rows) {
      const GrayImage source = gray(row.w, row.h, std::vector<std::uint8_t>(std::size_t{row.w} * row.h, value));
      const GrayImage result = resize_triangle(source, row.tw, row.th);
      ASSERT_EQ(result.pixels.size(), std::size_t{row.tw} * row.th);
      for (const std::uint8_t v : result.pixels) ASSERT_EQ(v, value) << row.w << "x" << row.h << " -> " << row.tw;
    }
  }
}

TEST(ResizeTriangle, HalvesWithAFilterTwoPixelsWide) {
  // Output 0 is centred at 1.0: source centres 0.5, 1.5, 2.5 weigh 0.75, 0.75, 0.25 (3:3:1).
  // Output 1 is centred at 3.0: 1.5, 2.5, 3.5 weigh 0.25, 0.75, 0.75 (1:3:3).
  const GrayImage source = gray(4, 1, {7, 14, 0, 70});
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
  EXPECT_EQ(resize_triangle(square, 4, 4).pixels,
            (std::vector<std::uint8_t>{0, 25, 75, 100,  //
                                       25, 50, 100, 125,  //
                                       75, 100, 150, 175,  //
                                       100, 125, 175, 200}));
}

TEST(ResizeTriangle, RoundsHalvesAwayFromZero) {
  // Each result is exactly x.5; rounding to even would give 0, 2, 254, 12 and 18.
  EXPECT_EQ(resize_triangle(gray(2, 1, {0, 1}), 1, 1).pixels, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(resize_triangle(gray(2, 1, {2, 3}), 1, 1).pixels, (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(resize_triangle(gray(1, 2, {255, 254}), 1, 1).pixels, (std::vector<std::uint8_t>{255}));
  EXPECT_EQ(resize_triangle(gray(2, 1, {10, 20}), 4, 1).pixels, (std::vector<std::uint8_t>{10, 13, 18, 20}));
}

TEST(ResizeTriangle, ColourChannelsAreFilteredSeparately) {
  RgbImage source(2, 1);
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
      resize_triangle_rows(source, width, height, first, 17, banded.data() + first * stride);
    }
    EXPECT_EQ(banded, whole.pixels) << width << "x" << height;
  }
}

}  // namespace
}  // namespace tavimoro
