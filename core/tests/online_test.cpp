#include "tavimoro/online.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "tavimoro/jpeg.h"

namespace tavimoro {
namespace {

const PhotoSpec& spec(std::string_view id) { return *spec_by_id(id); }

PhotoSpec with_limits(OnlineLimits limits) {
  PhotoSpec s = spec("id-2x2");
  s.online = limits;
  return s;
}

// A soft diagonal gradient with noise of the given amplitude. The marks put the head at about the
// size it gets at 600 dpi on a 2 x 2 in photo, so the noise survives the render.
RgbImage noisy_photo(int amplitude) {
  RgbImage image(1400, 1600);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = amplitude == 0 ? 0 : static_cast<int>(seed >> 24) % (2 * amplitude + 1) - amplitude;
        const int value = 110 + static_cast<int>((x + y + 40u * c) % 200) / 4 + noise;
        image.row(y)[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
  return image;
}

const HeadMarks MARKS{{700, 300}, {700, 1012}};

TEST(OnlineDpi, PixelLimitsSetTheWidth) {
  for (const PhotoSpec& s : all_specs()) EXPECT_EQ(online_dpi(s), 600.0f) << s.id;
  struct Case {
    OnlineLimits limits;
    std::uint32_t width_px;
  };
  const Case cases[] = {
      {{0, 600, 1000}, 1000},   // the maximum lowers the resolution
      {{0, 1500, 0}, 1500},     // the minimum raises it
      {{0, 1100, 1000}, 1100},  // in a conflict the minimum wins
      {{0, 600, 2000}, 1200},   // a maximum above the 600 dpi width changes nothing
      {{0, 600, 1200}, 1200},   // neither does one equal to it
  };
  for (const Case& c : cases) {
    const PhotoSpec s = with_limits(c.limits);
    EXPECT_EQ(mm_to_px(s.width_mm, online_dpi(s)), c.width_px) << c.limits.min_px << "-" << c.limits.max_px;
  }
}

TEST(ExportOnlineJpeg, RendersAtTheOnlineSizeAndEncodesOnceWhenItFits) {
  struct Case {
    std::string_view id;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"us-passport", 1200, 1200}, {"uk-passport", 827, 1063}, {"ca-passport", 1181, 1654}, {"cn-visa", 780, 1134}};
  const RgbImage source = noisy_photo(0);
  for (const Case& c : cases) {
    const OnlineJpeg out = export_online_jpeg(source, spec(c.id), MARKS).value();
    EXPECT_EQ(out.photo.image.width, c.width) << c.id;
    EXPECT_EQ(out.photo.image.height, c.height) << c.id;
    EXPECT_EQ(out.quality, 95) << c.id;
    EXPECT_EQ(out.encodings, 1) << c.id;
    EXPECT_EQ(out.bytes, encode_jpeg(out.photo.image, 95)) << c.id;
  }
  // Pixel limits without a byte limit: one encoding at 95, at the limited width.
  const OnlineJpeg limited = export_online_jpeg(source, with_limits({0, 600, 1000}), MARKS).value();
  EXPECT_EQ(limited.photo.image.width, 1000u);
  EXPECT_EQ(limited.encodings, 1);
  EXPECT_EQ(limited.quality, 95);
}

TEST(ExportOnlineJpeg, LowersTheQualityInStepsOfFiveUntilTheFileFits) {
  const PhotoSpec& visa = spec("us-visa");
  const OnlineJpeg out = export_online_jpeg(noisy_photo(16), visa, MARKS).value();
  ASSERT_EQ(out.photo.image.width, 1200u);
  EXPECT_LT(out.quality, 90) << "the photo should need several steps";
  EXPECT_GT(out.quality, 40);
  EXPECT_EQ(out.encodings, (95 - out.quality) / 5 + 1);
  EXPECT_LE(out.bytes.size(), 245'760u);
  EXPECT_EQ(out.bytes, encode_jpeg(out.photo.image, out.quality));
  EXPECT_GT(encode_jpeg(out.photo.image, out.quality + 5).size(), 245'760u) << "stopped at the first that fits";
}

TEST(ExportOnlineJpeg, PhotoThatNeverFitsIsStillSavedAtForty) {
  // Width 300 px keeps the twelve encodings cheap.
  const PhotoSpec tiny_limit = with_limits({1000, 300, 300});
  const OnlineJpeg out = export_online_jpeg(noisy_photo(48), tiny_limit, MARKS).value();
  EXPECT_EQ(out.photo.image.width, 300u);
  EXPECT_EQ(out.quality, 40);
  EXPECT_EQ(out.encodings, 12);
  EXPECT_GT(out.bytes.size(), 1000u);
  EXPECT_EQ(out.bytes, encode_jpeg(out.photo.image, 40));
}

}  // namespace
}  // namespace tavimoro
