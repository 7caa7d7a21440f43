/*
 * Checks text measuring and drawing through the public functions, without stored reference
 * pictures. Each drawing test paints on an all-white image, so whatever is no longer 255 is ink,
 * and extent() turns that into a bounding box and an amount. The last test compares drawings made
 * in parallel, byte for byte, with one made alone beforehand.
 */
#include "tavimoro/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

namespace tavimoro {
namespace {

constexpr RgbColour INK{70, 70, 80};

RgbImage white(std::uint32_t w, std::uint32_t h) {
  RgbImage image(w, h);
  std::fill(image.pixels.begin(), image.pixels.end(), 255);
  return image;
}

// Bounds are inclusive pixel indices. Without ink, left and top stay at their maximum and right
// and bottom at 0, so left > right means a blank image.
struct Extent {
  std::uint32_t left = std::numeric_limits<std::uint32_t>::max(), right = 0, top = UINT32_MAX, bottom = 0;
  double ink = 0;  // summed coverage of the red channel
};

Extent extent(const RgbImage& image) {
  Extent e;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t r = image.row(y)[x * 3];
      if (r == 255) continue;
      e.left = std::min(e.left, x), e.right = std::max(e.right, x);
      e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
      // Red runs from 255 (no ink) to 70 (full ink): a pixel at 70 adds 185 / 185 = 1, one at 218
      // adds 37 / 185 = 0.2.
      e.ink += (255.0 - r) / (255.0 - INK.r);
    }
  }
  return e;
}

TEST(TextWidth, SumsUnhintedAdvancesWithoutKerning) {
  // At a size of 1210 px one font unit is one pixel.
  const float h = text_width("H", 1210);
  EXPECT_GT(h, 400);
  EXPECT_EQ(h, std::round(h));
  EXPECT_EQ(text_width("HH", 1210), 2 * h);
  // Pairs that a kerning table would tighten still add up.
  EXPECT_EQ(text_width("AV", 28), text_width("A", 28) + text_width("V", 28));
  // Widths scale linearly with the size; an advance rounded to whole pixels at 28 px would break
  // this.
  EXPECT_FLOAT_EQ(text_width("1 in", 28), text_width("1 in", 1210) * 28 / 1210);
  EXPECT_EQ(text_width("", 28), 0);
  // A character the font lacks takes the missing-glyph form's advance.
  EXPECT_GT(text_width("\u4E00", 1210), 0);
  // Two different characters the font lacks must come out equally wide, as both use the same form.
  EXPECT_EQ(text_width("\u4E00", 1210), text_width("\u4E8C", 1210));
}

TEST(DrawText, PlacesGlyphsFromTheAscenderTopAndBlendsByCoverage) {
  RgbImage image = white(200, 80);
  draw_text(image, 20, 10, 60, "Hl", INK);
  const Extent e = extent(image);
  // y = 10 is the ascender line, above the top of "l"; the baseline lies 974 / 1210 of the size below it.
  const float baseline = 10 + 974.0f * 60 / 1210;
  EXPECT_GE(e.top, 10u);
  EXPECT_LT(e.top, 28u);
  // The baseline is 10 + 974 × 60 / 1210 ≈ 58.3, so the lowest inked row may be 57, 58 or 59.
  EXPECT_NEAR(static_cast<float>(e.bottom), baseline, 1.5f);
  EXPECT_GE(e.left, 20u);
  EXPECT_LT(static_cast<float>(e.right), 20 + text_width("Hl", 60));
  // Fully covered pixels take the colour exactly; edge pixels lie between it and the old value.
  bool solid = false, partial = false;
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    const std::uint8_t* p = &image.pixels[i];
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
    if (p[0] == INK.r && p[1] == INK.g && p[2] == INK.b) {
      solid = true;
      continue;
    }
    partial = true;
    ASSERT_GT(p[0], INK.r);
    ASSERT_GT(p[2], INK.b);
  }
  EXPECT_TRUE(solid);
  EXPECT_TRUE(partial);
}

TEST(DrawText, SubPixelPositionsShiftTheInkButKeepItsAmount) {
  RgbImage a = white(120, 50), b = white(120, 50);
  draw_text(a, 10.0f, 5, 30, "o", INK);
  draw_text(b, 10.5f, 5, 30, "o", INK);
  EXPECT_NE(a.pixels, b.pixels);
  const Extent ea = extent(a), eb = extent(b);
  // Half a pixel spreads the coverage over other pixels, but the sum may differ by 1% at most.
  EXPECT_NEAR(ea.ink, eb.ink, ea.ink * 0.01);
}

TEST(DrawText, ClipsAtTheImageEdges) {
  RgbImage image = white(30, 20);
  // Cut at the left and top, then at the right and bottom. The far-off, NaN and infinite draws
  // after them only have to return without harm.
  draw_text(image, -15, -10, 40, "Wg", INK);
  draw_text(image, 25, 12, 40, "Wg", INK);
  draw_text(image, 1e6f, -1e6f, 40, "W", INK);
  draw_text(image, std::nanf(""), 0, 40, "W", INK);
  draw_text(image, 0, 0, std::numeric_limits<float>::infinity(), "W", INK);
  EXPECT_GT(extent(image).ink, 0);
  RgbImage empty;
  draw_text(empty, 0, 0, 40, "W", INK);
}

TEST(DrawText, GivesTheSameImageFromSeveralThreadsAtOnce) {
  constexpr std::string_view caption = "Print at 100% (Actual size). The top line must measure exactly 1 inch.";
  RgbImage reference = white(700, 40);
  draw_text(reference, 3.25f, 2, 23.7f, caption, INK);
  std::vector<RgbImage> images(6, white(700, 40));
  std::vector<float> widths(images.size());
  {
    // The jthreads join when this block ends, so the results below are read after the last write.
    // Each thread writes just its own image and width.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < images.size(); ++i) {
      // i is captured by value, since the loop changes it while the threads run.
      threads.emplace_back([&, i] {
        for (int round = 0; round < 5; ++round) widths[i] = text_width(caption, 23.7f);
        draw_text(images[i], 3.25f, 2, 23.7f, caption, INK);
      });
    }
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].pixels, reference.pixels) << i;
    EXPECT_EQ(widths[i], text_width(caption, 23.7f));
  }
}

}  // namespace
}  // namespace tavimoro
