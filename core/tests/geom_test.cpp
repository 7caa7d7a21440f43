#include "tavimoro/geom.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace tavimoro {
namespace {

const PhotoSpec& spec(std::string_view id) { return *spec_by_id(id); }

RgbImage uniform(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
  }
  return image;
}

// Where a source point lands in the finished photo: the frame is a similarity, so project on its axes.
Point finished_point(const CropFrame& f, Point s) {
  const float dx = s.x - f.origin.x;
  const float dy = s.y - f.origin.y;
  return {(dx * f.right.x + dy * f.right.y) / f.scale, (dx * f.down.x + dy * f.down.y) / f.scale};
}

TEST(HeadLengths, TargetHeadAndCrownForEveryRow) {
  struct Row {
    std::string_view id;
    float head;
    float crown;
  };
  const Row rows[] = {
      {"us-passport", 30.1625f, 5.476875f}, {"us-visa", 30.1625f, 5.476875f}, {"ca-passport", 33.5f, 10.95f},
      {"uk-passport", 31.5f, 4.05f},        {"eu-schengen", 34.0f, 3.3f},     {"au-passport", 34.0f, 3.3f},
      {"jp-passport", 34.0f, 3.3f},         {"cn-visa", 30.5f, 5.25f},        {"id-35x45", 34.0f, 3.3f},
      {"id-2x2", 30.1625f, 6.19125f},
  };
  for (const Row& row : rows) {
    EXPECT_FLOAT_EQ(target_head_mm(spec(row.id)), row.head) << row.id;
    EXPECT_NEAR(crown_mm(spec(row.id)), row.crown, 2e-5f) << row.id;
  }
}

TEST(HeadLengths, CrownNeverComesCloserThanHalfAMillimetre) {
  PhotoSpec tall_head = spec("id-35x45");
  tall_head.head_min_mm = 44.5f;
  tall_head.head_max_mm = 45.5f;
  EXPECT_EQ(crown_mm(tall_head), 0.5f);
  tall_head.eye_line_mm = EyeLine{40.0f, 44.0f};
  EXPECT_EQ(crown_mm(tall_head), 0.5f);
}

TEST(MmToPx, FinishedPhotoSizesAtTheCallersResolutions) {
  struct Row {
    std::string_view id;
    float dpi;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Row rows[] = {
      {"us-passport", 110, 220, 220},   {"us-passport", 300, 600, 600}, {"us-passport", 600, 1200, 1200},
      {"id-2x2", 300, 600, 600},        {"uk-passport", 110, 152, 195}, {"uk-passport", 300, 413, 531},
      {"eu-schengen", 600, 827, 1063},  {"ca-passport", 110, 217, 303}, {"ca-passport", 300, 591, 827},
      {"ca-passport", 600, 1181, 1654}, {"cn-visa", 110, 143, 208},     {"cn-visa", 300, 390, 567},
      {"cn-visa", 600, 780, 1134},
  };
  for (const Row& row : rows) {
    const CropFrame frame = crop_frame(spec(row.id), {{500, 200}, {500, 500}}, row.dpi);
    EXPECT_EQ(frame.out_width, row.width) << row.id << " at " << row.dpi;
    EXPECT_EQ(frame.out_height, row.height) << row.id << " at " << row.dpi;
    EXPECT_EQ(mm_to_px(spec(row.id).width_mm, row.dpi), row.width) << row.id;
  }
}

TEST(MmToPx, SheetLengthsAt300Dpi) {
  struct Row {
    float mm;
    std::uint32_t px;
  };
  const Row rows[] = {{101.6f, 1200}, {152.4f, 1800}, {5, 59},    {10, 118},  {15, 177}, {20, 236},
                      {25, 295},      {1.6f, 19},     {2.4f, 28}, {1.5f, 18}, {14, 165}};
  for (const Row& row : rows) EXPECT_EQ(mm_to_px(row.mm, 300), row.px) << row.mm;
}

TEST(MmToPx, RoundsHalvesUpAndStaysInsideOneToU32Max) {
  EXPECT_EQ(mm_to_px(25.4f, 2.5f), 3u);  // exactly 2.5 px
  EXPECT_EQ(mm_to_px(25.4f, 0.5f), 1u);
  EXPECT_EQ(mm_to_px(0, 300), 1u);
  EXPECT_EQ(mm_to_px(-5, 300), 1u);
  EXPECT_EQ(mm_to_px(std::numeric_limits<float>::quiet_NaN(), 300), 1u);
  EXPECT_EQ(mm_to_px(50.8f, 3e9f), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(mm_to_px(50.8f, std::numeric_limits<float>::infinity()), std::numeric_limits<std::uint32_t>::max());
}

TEST(NormalizeMarks, ClampsIntoThePhotoAndKeepsTheGapByMovingYOnly) {
  struct Row {
    HeadMarks in;
    HeadMarks out;
  };
  const Row rows[] = {
      // Already fine: unchanged.
      {{{500, 200}, {520, 500}}, {{500, 200}, {520, 500}}},
      // A point outside goes to the nearest edge.
      {{{-20, 1200}, {500, 500}}, {{0, 1000}, {500, 500}}},
      // Too close: the chin moves down to 8 px below the top.
      {{{300, 500}, {300, 503}}, {{300, 500}, {300, 508}}},
      // At the bottom edge the chin stops there and the top moves up instead.
      {{{300, 995}, {300, 999}}, {{300, 992}, {300, 1000}}},
      // Side by side: x stays, the chin drops below.
      {{{0, 0}, {3, 0}}, {{0, 0}, {3, 8}}},
  };
  for (const Row& row : rows) {
    const HeadMarks got = normalize_marks(row.in, 1000, 1000);
    EXPECT_EQ(got.top.x, row.out.top.x);
    EXPECT_EQ(got.top.y, row.out.top.y);
    EXPECT_EQ(got.chin.x, row.out.chin.x);
    EXPECT_EQ(got.chin.y, row.out.chin.y);
  }
}

TEST(NormalizeMarks, NaNBecomesAnEdgeNotAStrayHandle) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const HeadMarks got = normalize_marks({{nan, nan}, {400, 400}}, 1000, 1000);
  EXPECT_EQ(got.top.x, 0.0f);
  EXPECT_EQ(got.top.y, 0.0f);
}

TEST(TiltDegrees, SignAndSizeFromTheHandles) {
  EXPECT_EQ(tilt_degrees({{500, 200}, {500, 500}}), 0.0f);
  EXPECT_NEAR(tilt_degrees({{110, 100}, {100, 200}}), 5.71f, 0.005f);
  EXPECT_NEAR(tilt_degrees({{90, 100}, {100, 200}}), -5.71f, 0.005f);
  EXPECT_NEAR(std::fabs(tilt_degrees({{500, 500}, {500, 200}})), 180.0f, 1e-4f);
}

TEST(CropFrame, MapsUprightHandlesOntoTheCentreLine) {
  const HeadMarks marks{{500, 200}, {500, 500}};
  const CropFrame f = crop_frame(spec("us-passport"), marks, CHECK_DPI);
  EXPECT_NEAR(f.scale, 0.8421f, 5e-5f);
  EXPECT_EQ(f.down.x, 0.0f);
  EXPECT_EQ(f.down.y, 1.0f);
  EXPECT_EQ(f.right.x, 1.0f);
  EXPECT_EQ(f.right.y, 0.0f);
  const Point top = finished_point(f, marks.top);
  const Point chin = finished_point(f, marks.chin);
  EXPECT_NEAR(top.x, 300.0f, 1e-3f);
  EXPECT_NEAR(top.y, 64.69f, 5e-3f);
  EXPECT_NEAR(chin.x, 300.0f, 1e-3f);
  EXPECT_NEAR(chin.y, 420.94f, 5e-3f);
}

TEST(CropFrame, StraightensATiltedHead) {
  // Top 10 px to the right of the chin over 100 px, scaled up.
  const HeadMarks marks{{530, 200}, {500, 500}};
  const CropFrame f = crop_frame(spec("us-passport"), marks, CHECK_DPI);
  const Point top = finished_point(f, marks.top);
  const Point chin = finished_point(f, marks.chin);
  EXPECT_NEAR(top.x, 300.0f, 1e-3f);
  EXPECT_NEAR(chin.x, 300.0f, 1e-3f);
  EXPECT_NEAR(chin.y - top.y, 356.25f, 5e-3f);
  EXPECT_NEAR(std::hypot(f.down.x, f.down.y), 1.0f, 1e-6f);
}

TEST(CropFrame, CoincidentHandlesStillGiveAFiniteFrame) {
  const CropFrame f = crop_frame(spec("us-passport"), {{500, 500}, {500, 500}}, CHECK_DPI);
  EXPECT_TRUE(std::isfinite(f.scale));
  EXPECT_TRUE(std::isfinite(f.origin.x));
  EXPECT_TRUE(std::isfinite(f.origin.y));
}

TEST(RenderFinished, RefusesASizeWhoseByteCountWouldWrap) {
  // A dpi this high saturates both sides to the u32 maximum.
  const RgbImage source = uniform(200, 200, 0, 0, 0);
  const auto refused = render_finished(source, spec("us-passport"), {{100, 50}, {100, 150}}, 1e30f);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "finished photo too large (4294967295x4294967295)");
}

TEST(RenderFinished, DrawsTheTiltedHeadUpright) {
  // Two dark dots on the handles of a tilted head; both must land on the finished centre line.
  RgbImage source = uniform(1000, 1000, 255, 255, 255);
  const HeadMarks marks{{540.5f, 200.5f}, {500.5f, 600.5f}};
  for (const Point p : {marks.top, marks.chin}) {
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        std::uint8_t* px =
            source.row(static_cast<std::uint32_t>(p.y - 0.5f + dy)) + static_cast<std::size_t>(p.x - 0.5f + dx) * 3;
        px[0] = px[1] = px[2] = 0;
      }
    }
  }
  const FinishedPhoto photo = render_finished(source, spec("us-passport"), marks, CHECK_DPI).value();
  ASSERT_EQ(photo.image.width, 600u);
  // Centroid of the dark pixels in the upper and the lower half.
  for (const auto& [y_from, y_to, expected_y] : {std::tuple{0u, 240u, 64.69f}, std::tuple{240u, 600u, 420.94f}}) {
    double sx = 0, sy = 0, n = 0;
    for (std::uint32_t y = y_from; y < y_to; ++y) {
      for (std::uint32_t x = 0; x < 600; ++x) {
        if (photo.image.row(y)[x * 3] < 128) {
          sx += x + 0.5;
          sy += y + 0.5;
          n += 1;
        }
      }
    }
    ASSERT_GT(n, 0);
    EXPECT_NEAR(sx / n, 300.0, 0.6);
    EXPECT_NEAR(sy / n, expected_y, 0.6);
  }
  EXPECT_EQ(photo.outside_fraction, 0.0f);
}

TEST(RenderFinished, FillsWhatLiesBeyondThePhotoWithWhiteAndCountsIt) {
  // At 25.4 dpi a millimetre is a pixel; handles one head length apart make the scale exactly 1,
  // so sample x positions are the integers x - 5 and the far edge s.x = 40 is hit exactly.
  const PhotoSpec& us = spec("us-passport");
  const RgbImage source = uniform(40, 200, 10, 20, 30);
  const HeadMarks marks{{20, 0}, {20, target_head_mm(us)}};
  const FinishedPhoto photo = render_finished(source, us, marks, 25.4f).value();
  ASSERT_EQ(photo.frame.scale, 1.0f);
  ASSERT_EQ(photo.image.width, 51u);
  ASSERT_EQ(photo.image.height, 51u);
  std::uint32_t outside = 0;
  for (std::uint32_t y = 0; y < 51; ++y) {
    for (std::uint32_t x = 0; x < 51; ++x) {
      // The crown lies 5.477 px below the top edge, so rows 0-4 sample above the photo.
      const bool beyond = y < 5 || x < 5 || x > 45;
      const std::uint8_t* px = photo.image.row(y) + x * 3;
      if (beyond) {
        ++outside;
        EXPECT_EQ(px[0] + px[1] + px[2], 3 * 255) << x << "," << y;
      } else {
        EXPECT_EQ(px[0], 10) << x << "," << y;
        EXPECT_EQ(px[1], 20);
        EXPECT_EQ(px[2], 30);
      }
    }
  }
  EXPECT_EQ(outside, 715u);
  EXPECT_FLOAT_EQ(photo.outside_fraction, 715.0f / 2601.0f);
}

// Handles tilted so that the photo's top edge crosses finished pixels at every sub-pixel position;
// the chin is nudged until the frame's scale is exactly the wanted value.
HeadMarks marks_with_scale(const PhotoSpec& s, float dpi, float wanted) {
  HeadMarks marks{{300, 40}, {360, 0}};
  const float length = wanted * target_head_mm(s) * (dpi / MM_PER_INCH);
  marks.chin.y = 40 + std::sqrt(length * length - 60 * 60);
  for (int step = 0; step < 4000; ++step) {
    const float scale = crop_frame(s, marks, dpi).scale;
    if (scale == wanted) return marks;
    marks.chin.y = std::nextafter(marks.chin.y, scale < wanted ? 1e9f : -1e9f);
  }
  ADD_FAILURE() << "no chin position gives scale " << wanted;
  return marks;
}

TEST(RenderFinished, SupersamplesOnlyAboveAReductionOf1Point6) {
  // A uniform value of 1 against the white outside shows how many of a pixel's samples were
  // outside: 1, 65 (64.5 rounded away from zero), 128, 192 or 255.
  const PhotoSpec& us = spec("us-passport");
  const RgbImage source = uniform(600, 600, 1, 1, 1);
  for (const float scale : {1.6f, 1.61f}) {
    const FinishedPhoto photo =
        render_finished(source, us, marks_with_scale(us, PREVIEW_DPI, scale), PREVIEW_DPI).value();
    ASSERT_EQ(photo.frame.scale, scale);
    std::set<int> values;
    std::uint32_t mostly_outside = 0;
    for (std::size_t i = 0; i < photo.image.pixels.size(); i += 3) {
      values.insert(photo.image.pixels[i]);
      if (photo.image.pixels[i] >= 192) ++mostly_outside;
    }
    if (scale == 1.6f) {
      EXPECT_EQ(values, (std::set<int>{1, 255}));
    } else {
      EXPECT_EQ(values, (std::set<int>{1, 65, 128, 192, 255}));
    }
    // Three or four of four samples outside make the pixel outside; two do not.
    EXPECT_FLOAT_EQ(photo.outside_fraction, static_cast<float>(mostly_outside) / (220.0f * 220.0f)) << scale;
    EXPECT_GT(photo.outside_fraction, 0.0f);
  }
}

TEST(RenderFinished, BilinearSampleBetweenFourPixels) {
  // One sample per pixel at scale 1 (25.4 dpi), placed by the handles so that a sample falls a
  // quarter of the way between source pixel centres in x and y.
  const PhotoSpec& us = spec("us-passport");
  RgbImage source = uniform(200, 200, 0, 0, 0);
  const float head = target_head_mm(us);
  // The finished pixel (25, 10) samples at (top.x, top.y - crown + 10.5).
  const HeadMarks marks{{100.75f, 0.0f}, {100.75f, head}};
  const FinishedPhoto probe = render_finished(source, us, marks, 25.4f).value();
  ASSERT_EQ(probe.frame.scale, 1.0f);
  const float sy = probe.frame.origin.y + 10.5f;
  const auto iy = static_cast<std::uint32_t>(std::floor(sy - 0.5f));
  const float ty = (sy - 0.5f) - static_cast<float>(iy);
  // s.x = 100.75: between columns 100 and 101 at tx = 0.25.
  source.row(iy)[100 * 3] = 100;
  source.row(iy)[101 * 3] = 200;
  source.row(iy + 1)[100 * 3] = 0;
  source.row(iy + 1)[101 * 3] = 40;
  const FinishedPhoto photo = render_finished(source, us, marks, 25.4f).value();
  const float top = 100.0f + (200.0f - 100.0f) * 0.25f;
  const float bottom = 0.0f + (40.0f - 0.0f) * 0.25f;
  EXPECT_EQ(photo.image.row(10)[25 * 3], static_cast<int>(std::round(top + (bottom - top) * ty)));
}

// The render written straight from its definition, one sample at a time, for comparing the
// optimised render against bit for bit.
RgbImage render_by_definition(const RgbImage& src, const CropFrame& f, std::uint64_t& outside_pixels) {
  const float one[][2] = {{0.5f, 0.5f}};
  const float four[][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  const bool supersample = f.scale > 1.6f;
  const float(*offsets)[2] = supersample ? four : one;
  const int n = supersample ? 4 : 1;
  const auto w = static_cast<float>(src.width);
  const auto h = static_cast<float>(src.height);
  const auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, static_cast<int>(src.width) - 1);
    y = std::clamp(y, 0, static_cast<int>(src.height) - 1);
    return static_cast<float>(src.row(static_cast<std::uint32_t>(y))[x * 3 + c]);
  };
  RgbImage out(f.out_width, f.out_height);
  outside_pixels = 0;
  for (std::uint32_t y = 0; y < f.out_height; ++y) {
    for (std::uint32_t x = 0; x < f.out_width; ++x) {
      float sum[3] = {0, 0, 0};
      int outside = 0;
      for (int i = 0; i < n; ++i) {
        const float u = (static_cast<float>(x) + offsets[i][0]) * f.scale;
        const float v = (static_cast<float>(y) + offsets[i][1]) * f.scale;
        const float sx = f.origin.x + u * f.right.x + v * f.down.x;
        const float sy = f.origin.y + u * f.right.y + v * f.down.y;
        if (sx < 0 || sy < 0 || sx > w || sy > h) {
          for (float& s : sum) s += 255.0f;
          ++outside;
          continue;
        }
        const float fx0 = std::floor(sx - 0.5f);
        const float fy0 = std::floor(sy - 0.5f);
        const float tx = (sx - 0.5f) - fx0;
        const float ty = (sy - 0.5f) - fy0;
        const int x0 = static_cast<int>(fx0);
        const int y0 = static_cast<int>(fy0);
        for (int c = 0; c < 3; ++c) {
          const float top = at(x0, y0, c) + (at(x0 + 1, y0, c) - at(x0, y0, c)) * tx;
          const float bottom = at(x0, y0 + 1, c) + (at(x0 + 1, y0 + 1, c) - at(x0, y0 + 1, c)) * tx;
          sum[c] += top + (bottom - top) * ty;
        }
      }
      for (int c = 0; c < 3; ++c) {
        out.row(y)[x * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(std::round(sum[c] / static_cast<float>(n)), 0.0f, 255.0f));
      }
      if (2 * outside > n) ++outside_pixels;
    }
  }
  return out;
}

TEST(RenderFinished, EverySampleFollowsTheDefinitionBitForBit) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::string_view spec;
    HeadMarks marks;
    float dpi;
  };
  const Case cases[] = {
      {"one sample, upright", 700, 600, "us-passport", {{350, 120}, {350, 420}}, CHECK_DPI},
      {"four samples, tilted, past two edges", 900, 700, "uk-passport", {{260, 60}, {160, 700}}, CHECK_DPI},
      {"four samples, past every edge", 200, 260, "cn-visa", {{100, 15}, {90, 250}}, PREVIEW_DPI},
      {"upside down", 640, 480, "ca-passport", {{300, 400}, {330, 80}}, PREVIEW_DPI},
      {"crop covering a tiny photo", 3, 2, "eu-schengen", {{1.5f, 0}, {1.5f, 2}}, PREVIEW_DPI},
      {"one column", 1, 300, "id-2x2", {{0.5f, 20}, {0.5f, 280}}, PREVIEW_DPI},
  };
  for (const Case& c : cases) {
    const RgbImage source = noise_image(c.width, c.height, c.width * 7919u + c.height);
    const FinishedPhoto photo = render_finished(source, spec(c.spec), c.marks, c.dpi).value();
    std::uint64_t outside = 0;
    const RgbImage expected = render_by_definition(source, photo.frame, outside);
    EXPECT_EQ(photo.image.pixels, expected.pixels) << c.what;
    EXPECT_EQ(photo.outside_fraction, static_cast<float>(outside) / static_cast<float>(expected.pixels.size() / 3))
        << c.what;
  }
}

// The sampler's widest code (AVX2 where the processor has it) against the SSE2 and scalar reference
// and the definition: random photos, handles and resolutions, crops that run past every edge and into
// the last pixel of the photo, widths that leave a tail after the last group of eight, on one thread
// and several.
TEST(RenderFinished, WidestSamplerCodeGivesTheReferenceBytes) {
  std::uint32_t seed = 2024;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const auto uniform = [&](float low, float high) {
    return low + (high - low) * static_cast<float>(next() >> 8) / 16777216.0f;
  };
  const char* specs[] = {"us-passport", "uk-passport", "cn-visa", "ca-passport", "id-35x45"};
  Workers one(1), three(3);
  for (int round = 0; round < 60; ++round) {
    const std::uint32_t w = 200 + next() % 1500, h = 200 + next() % 1500;
    const RgbImage source = noise_image(w, h, next());
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    HeadMarks marks{{uniform(-0.2f * fw, 1.2f * fw), uniform(-0.2f * fh, 1.2f * fh)},
                    {uniform(-0.2f * fw, 1.2f * fw), uniform(-0.2f * fh, 1.2f * fh)}};
    if (round % 4 == 0) marks = {{fw, fh * 0.6f}, {fw, fh}};                        // the bottom-right corner, upright
    if (round % 4 == 1) marks = {{fw * 0.5f, fh * 0.1f}, {fw * 0.55f, fh * 0.9f}};  // inside, tilted
    const float dpi = round % 3 == 0 ? PREVIEW_DPI : round % 3 == 1 ? CHECK_DPI : uniform(40.0f, 400.0f);
    const PhotoSpec& chosen = spec(specs[round % 5]);
    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi) + " dpi, " +
                             specs[round % 5] + ", round " + std::to_string(round);
    const FinishedPhoto reference = render_finished(source, chosen, marks, dpi, one, SamplerCode::Reference).value();
    for (Workers* workers : {&one, &three}) {
      const FinishedPhoto widest = render_finished(source, chosen, marks, dpi, *workers, SamplerCode::Widest).value();
      EXPECT_EQ(widest.image.pixels, reference.image.pixels) << what << " on " << workers->size() << " threads";
      EXPECT_EQ(widest.outside_fraction, reference.outside_fraction) << what;
    }
    if (round % 6 == 0) {
      std::uint64_t outside = 0;
      EXPECT_EQ(render_by_definition(source, reference.frame, outside).pixels, reference.image.pixels) << what;
    }
  }
}

TEST(RenderFinished, ResultDoesNotDependOnTheThreadCount) {
  RgbImage source(900, 700);
  std::uint32_t seed = 12345;
  for (std::uint8_t& v : source.pixels) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  // Tilted and reaching past the left and top edges, with four samples.
  const HeadMarks marks{{260, 60}, {160, 700}};
  const PhotoSpec& uk = spec("uk-passport");
  const FinishedPhoto one = render_finished(source, uk, marks, CHECK_DPI).value();
  ASSERT_GT(one.frame.scale, 1.6f);
  ASSERT_GT(one.outside_fraction, 0.0f);
  for (const unsigned threads : {0u, 1u, 2u, 3u, 7u, 64u}) {
    Workers workers(threads);
    const FinishedPhoto many = render_finished(source, uk, marks, CHECK_DPI, workers).value();
    EXPECT_EQ(many.image.pixels, one.image.pixels) << threads;
    EXPECT_EQ(many.outside_fraction, one.outside_fraction) << threads;
  }
}

TEST(RenderFinished, RendersFromSeveralThreadsAtOnceAgree) {
  // One set of workers serves one render at a time; a render arriving meanwhile waits and is still whole.
  const RgbImage source = noise_image(800, 600, 99);
  const HeadMarks marks{{420, 100}, {380, 560}};
  const PhotoSpec& us = spec("us-passport");
  const FinishedPhoto expected = render_finished(source, us, marks, CHECK_DPI).value();
  std::vector<FinishedPhoto> results(4);
  Workers shared(3);
  {
    std::vector<std::jthread> callers;
    for (std::size_t i = 0; i < results.size(); ++i) {
      callers.emplace_back([&, i] {
        for (int round = 0; round < 5; ++round)
          results[i] = render_finished(source, us, marks, CHECK_DPI, shared).value();
      });
    }
  }
  for (const FinishedPhoto& result : results) {
    EXPECT_EQ(result.image.pixels, expected.image.pixels);
    EXPECT_EQ(result.outside_fraction, expected.outside_fraction);
  }
}

}  // namespace
}  // namespace tavimoro
