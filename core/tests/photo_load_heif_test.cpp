/*
 * Makes HEIC and AVIF files with the host's heif-enc and exiftool, changes some of them box by
 * box, and checks what load_photo and peek_photo_size make of them. The tests share a fixture that
 * skips them when a tool is missing. Most are tables: the files are built first and asserted
 * non-empty, so a failed tool run is told apart from a failed load, and then each case is loaded
 * and compared. Pictures are four flat quadrants, so a turn, a mirroring or a misplaced tile shows
 * as a colour in the wrong corner, within a tolerance for lossy coding.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "photo_load_heif_fixtures.h"
#include "quadrants.h"
#include "tavimoro/photo_load.h"

namespace tavimoro {
namespace {

using namespace fixtures;

// The sides differ so that swapped sides are noticed, and both are even so that the quadrants, and
// the four grid tiles of 120 x 100, divide them exactly.
constexpr std::uint32_t W = 240;
constexpr std::uint32_t H = 200;
// In the order top-left, top-right, bottom-left, bottom-right. The four differ clearly, so no turn
// or mirroring leaves the picture looking the same.
const std::array<Rgb, 4> COLOURS = {{{220, 30, 40}, {30, 200, 60}, {40, 50, 210}, {230, 220, 40}}};

// For failure messages, which are also built from a result that loaded; error() may not be called
// on one of those.
std::string error_text(const std::expected<LoadedPhoto, LoadError>& result) {
  return result ? std::string("(loaded)") : result.error().text();
}

// 16-bit PNG of a grey quadrant image whose 10-bit values are given: heif-enc keeps the top ten bits.
Bytes png_of_10bit(std::uint32_t width, std::uint32_t height, const std::array<std::uint16_t, 4>& values) {
  std::vector<std::uint16_t> samples;
  // Row by row, three equal channels to a pixel. The index is 0 or 2 for the half of the height
  // plus 0 or 1 for the half of the width. Shifting by six puts ten bits at the top of sixteen:
  // 1022 becomes 65408.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        samples.push_back(static_cast<std::uint16_t>(values[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)] << 6));
  return png({width, height, 2, 16, false, {}}, as_bytes(samples));
}

Bytes rgba_with_clear_quadrants(const RgbImage& image) {
  Bytes rgba;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb c = pixel(image, x, y);
      // True in the top-left and bottom-right quadrants, where both comparisons agree. Their
      // colours are still written, with alpha 0, so a loader that blends or blanks them gives
      // other pixels.
      const bool clear = (x < image.width / 2) == (y < image.height / 2);
      rgba.insert(rgba.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(clear ? 0 : 255)});
    }
  return rgba;
}

class HeifLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so the bodies can take the tools as
    // present.
    if (const auto missing = heif_tools_missing()) GTEST_SKIP() << *missing;
  }
};

TEST_F(HeifLoad, DecodesThePrimaryImageOfHeicAndAvifFilesAsOnePicture) {
  const RgbImage photo = quadrants(W, H, COLOURS);
  const Bytes photo_jpeg = jpeg(photo);
  const std::vector<std::string> good = {"-q", "90"};
  // Lossless coding alone is not exact for RGB: full chroma and the identity matrix (coefficients
  // 0) avoid the losses of subsampling and colour conversion. That allows a tolerance of 0 below.
  const std::vector<std::string> lossless = {"-L", "-p", "chroma=444", "--matrix_coefficients=0"};
  std::vector<Bytes> tiles;
  // One flat tile for each quadrant, in the row order in which a grid lays its tiles, so the
  // assembled picture equals the plain photo.
  for (const Rgb& colour : COLOURS) tiles.push_back(jpeg(quadrants(W / 2, H / 2, {colour, colour, colour, colour})));
  // Takes both lists by value, so the shared `good` options stay as they are.
  const auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // 10-bit values whose rounding to 8 bits differs from dropping the two low bits: 3 -> 1, 7 -> 2.
  const std::array<std::uint16_t, 4> deep = {3, 7, 514, 1022};
  // Scaled by 255/1023: 3 gives 0.75, 7 gives 1.74, 514 gives 128.1 and 1022 gives 254.7. The
  // third value also tells this scaling from adding two and shifting, which would give 129.
  const std::array<Rgb, 4> deep_8bit = {{{1, 1, 1}, {2, 2, 2}, {128, 128, 128}, {255, 255, 255}}};

  const struct {
    const char* name;
    Bytes file;
    std::uint32_t width, height;
    std::array<Rgb, 4> colours;
    // The slack handed to expect_quadrants: 0 for the lossless file, 12 for lossy colour, 3 for
    // the lossy 10-bit greys.
    int tolerance;
  } cases[] = {
      {"heic", heif_enc(photo_jpeg, good), W, H, COLOURS, 12},
      {"avif", heif_enc(photo_jpeg, with(good, {"-A"})), W, H, COLOURS, 12},
      {"heic 10-bit rounded to 8", heif_enc(png_of_10bit(W, H, deep), lossless), W, H, deep_8bit, 0},
      {"avif 10-bit", heif_enc(png_of_10bit(W, H, deep), with(good, {"-A", "-p", "chroma=422"})), W, H, deep_8bit, 3},
      // The colours under transparent pixels are kept, as for PNG.
      {"heic with alpha", heif_enc(png({W, H, 6, 8, false, {}}, rgba_with_clear_quadrants(photo)), good), W, H, COLOURS,
       12},
      {"heic with a thumbnail", heif_enc(photo_jpeg, with(good, {"-t", "64"})), W, H, COLOURS, 12},
      // heif-enc crops an odd size out of a one-tile grid.
      {"heic of odd size", heif_enc(jpeg(quadrants(W + 1, H + 1, COLOURS)), good), W + 1, H + 1, COLOURS, 12},
      {"heic grid of four tiles", as_grid(heif_enc_many(tiles, good), 2, 2, W, H), W, H, COLOURS, 12},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name << ": the fixture could not be made";
    const auto result = load_photo(c.file);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->image.width, c.width) << c.name;
    EXPECT_EQ(result->image.height, c.height) << c.name;
    expect_quadrants(result->image, c.colours, c.tolerance, c.name);
    // The size read without a full load must agree with the loaded one, also for a grid and for an
    // odd size that is cropped.
    const auto size = peek_photo_size(c.file);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, c.width) << c.name;
    EXPECT_EQ(size->height, c.height) << c.name;
  }
}

TEST_F(HeifLoad, TurnsByTheFilesOwnRotationAndMirroringOnlyNeverByItsExifOrientation) {
  const RgbImage photo = quadrants(W, H, COLOURS);
  const Bytes stored = heif_enc(jpeg(photo), {"-q", "90"});
  ASSERT_FALSE(stored.empty());
  // Names for the corners as stored, so that the expected colours in the table read like small
  // pictures.
  const auto [tl, tr, bl, br] = COLOURS;
  const struct {
    const char* name;
    std::optional<int> quarter_turns;  // anticlockwise
    std::optional<int> mirror_axis;    // 0 top-bottom, 1 left-right
    std::optional<int> exif_orientation;
    bool sides_swap;
    // Upright order again. One turn anticlockwise brings the top-right corner to the top left:
    // {tr, br, tl, bl}. Mirroring that left-right gives {br, tr, bl, tl}; mirroring before turning
    // would give {tl, bl, tr, br}, so the last case fixes the order.
    std::array<Rgb, 4> colours;
  } cases[] = {
      {"as stored", {}, {}, {}, false, COLOURS},
      // An EXIF Orientation with no rotation box describes nothing the decoder does: it is ignored.
      {"exif 6 alone", {}, {}, 6, false, COLOURS},
      {"a quarter turn anticlockwise", 1, {}, {}, true, {tr, br, tl, bl}},
      {"half a turn", 2, {}, {}, false, {br, bl, tr, tl}},
      // As a phone writes it: the pixels turned by 'irot' and an EXIF Orientation of 6 saying the same.
      {"three quarters with exif 6", 3, {}, 6, true, {bl, tl, br, tr}},
      // The two disagree: only 'irot' counts.
      {"a quarter turn with exif 3", 1, {}, 3, true, {tr, br, tl, bl}},
      {"mirrored left-right", {}, 1, {}, false, {tr, tl, br, bl}},
      {"mirrored top-bottom with exif 2", {}, 0, 2, false, {bl, br, tl, tr}},
      // Rotation comes before mirroring.
      {"a quarter turn, then mirrored left-right", 1, 1, 8, true, {br, tr, bl, tl}},
  };
  for (const auto& c : cases) {
    Bytes file = with_transform(stored, c.quarter_turns, c.mirror_axis);
    ASSERT_FALSE(file.empty()) << c.name;
    // The '#' makes exiftool take the value as the raw number instead of a description. An empty
    // result here is reported apart from a failed transform.
    if (c.exif_orientation) file = exiftool_write(file, {"-Orientation#=" + std::to_string(*c.exif_orientation)});
    ASSERT_FALSE(file.empty()) << c.name << ": exiftool failed";
    const auto result = load_photo(file);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->image.width, c.sides_swap ? H : W) << c.name;
    EXPECT_EQ(result->image.height, c.sides_swap ? W : H) << c.name;
    expect_quadrants(result->image, c.colours, 12, c.name);
    // The turn belongs to the picture here, so the peeked width is the turned one: 200 where the
    // sides swap.
    const auto size = peek_photo_size(file);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, result->image.width) << c.name;
  }
}

TEST_F(HeifLoad, TakesTheCaptureDateFromTheExifBlock) {
  const Bytes plain = heif_enc(jpeg(quadrants(W, H, COLOURS)));
  const struct {
    const char* name;
    Bytes file;
    // No value means that the load must give no date. ModifyDate is exiftool's name for the EXIF
    // DateTime tag, so that case has no original date to prefer.
    std::optional<std::string> date;
  } cases[] = {
      {"none", plain, {}},
      {"original, written by exiftool", exiftool_write(plain, {"-DateTimeOriginal=2024:03:15 10:20:30"}), "2024-03-15"},
      {"date time only", exiftool_write(plain, {"-ModifyDate=2023:12:01 08:00:00"}), "2023-12-01"},
      // heif-enc carries the JPEG's EXIF block over.
      {"from the jpeg it was made of",
       heif_enc(with_exif(jpeg(quadrants(W, H, COLOURS)), {{}, "2022:07:04 12:00:00", {}}), {"-A"}), "2022-07-04"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name;
    const auto result = load_photo(c.file);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->capture_date, c.date) << c.name;
  }
}

TEST_F(HeifLoad, ScalesAGridAboveFortyMegapixelsDown) {
  // Four 3200 x 3200 tiles sharing one coded picture: 6400 x 6400, 40.96 megapixels.
  auto heif = HeifFile::parse(
      heif_enc(jpeg(quadrants(3200, 3200, {{{150, 150, 150}, {150, 150, 150}, {150, 150, 150}, {150, 150, 150}}}),
                    JpegKind::Rgb, 50),
               {"-q", "30"}));
  ASSERT_TRUE(heif);
  // Copied out, because item() points into `items` and push_back below may move them.
  const HeifFile::Item tile = *heif->item(heif->primary);
  for (std::uint32_t id = 100; id < 103; ++id) {
    HeifFile::Item copy = tile;
    copy.id = id;
    heif->items.push_back(copy);
  }
  const auto result = load_photo(as_grid(heif->write(), 2, 2, 6400, 6400));
  ASSERT_TRUE(result) << error_text(result);
  // The scale is sqrt(40 / 40.96) = 0.9882, and 6400 times that is 6324.6, rounded down.
  EXPECT_EQ(result->image.width, 6324u);
  EXPECT_EQ(result->image.height, 6324u);
}

TEST_F(HeifLoad, RefusesBrokenFilesAsUnreadable) {
  const Bytes good = heif_enc(jpeg(quadrants(W, H, COLOURS)), {"-q", "90"});
  ASSERT_FALSE(good.empty());
  auto heif = HeifFile::parse(good);
  ASSERT_TRUE(heif);

  // The coded picture overwritten with noise, its parameter sets kept.
  HeifFile garbage = *heif;
  // A fixed seed gives the same noise on every run. Bits 16 to 23 are used because the low bits of
  // such a generator repeat after a short period.
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : garbage.item(garbage.primary)->data) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  // With the items gone, the primary id names nothing.
  HeifFile no_image = *heif;
  no_image.items.clear();
  no_image.primary = 1;
  const Bytes ftyp_only = heif->ftyp;
  const Bytes wide = heif_enc(jpeg(quadrants(5000, 200, COLOURS), JpegKind::Rgb, 50), {"-q", "20"});

  const struct {
    const char* name;
    Bytes file;
    // Null where the refusal must be of the right kind but its wording is left open.
    const char* text;  // a part of the error text, or nothing
  } cases[] = {
      {"truncated in the coded data", Bytes(good.begin(), good.end() - static_cast<std::ptrdiff_t>(good.size() / 3)),
       nullptr},
      {"truncated in the boxes", Bytes(good.begin(), good.begin() + 100), nullptr},
      {"ftyp alone", ftyp_only, nullptr},
      {"no image in the file", no_image.write(), nullptr},
      {"coded data is noise", garbage.write(), nullptr},
      // Bombs: their 2.7 GB would be allocated before the coded data was looked at.
      {"ispe claims 30000 x 30000", with_claimed_size(good, 30000, 30000), "needs more than 1 GiB"},
      {"grid claims 30000 x 30000", as_grid(good, 1, 1, 30000, 30000), "needs more than 1 GiB"},
      {"ispe claims 60000 x 60000", with_claimed_size(good, 60000, 60000), "exceeds the maximum image size"},
      // Sizes that only show while decoding: a grid that puts together more than its 'ispe' says,
      // coded data larger than its 'ispe'.
      {"grid of 30000 x 30000 under a small ispe", with_claimed_size(as_grid(good, 1, 1, 30000, 30000), W, H),
       "exceeds the maximum image size"},
      {"coded 5000 x 200 under an ispe of 240 x 200", with_claimed_size(wide, W, H), "exceeds the maximum image size"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name;
    const auto result = load_photo(c.file);
    ASSERT_FALSE(result) << c.name;
    // Asserted before the text checks: a refusal of another kind, such as a photo too small, would
    // not show that the damage was noticed.
    ASSERT_TRUE(std::holds_alternative<LoadError::Unreadable>(result.error().kind))
        << c.name << ": " << error_text(result);
    EXPECT_TRUE(result.error().text().starts_with("not a readable photo: ")) << c.name;
    if (c.text != nullptr) {
      EXPECT_NE(result.error().text().find(c.text), std::string::npos) << c.name << ": " << error_text(result);
    }
  }
}

}  // namespace
}  // namespace tavimoro
