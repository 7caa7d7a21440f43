/*
 * Builds JPEG, PNG, GIF, WebP, TIFF and BMP photos in memory and checks what load_photo,
 * peek_photo_size and load_memory make of them. One table of formats feeds both the decoding test
 * and the truncation test, so a format added there is covered by both. Pixels are mostly checked
 * as four flat quadrants within a tolerance. For JPEGs the bytes must match exactly, against a
 * plain libjpeg decode that is turned and resized by simple code here, with one, two and three
 * threads. Damaged files are made by patching or cutting good ones at known header offsets.
 */
#include "tavimoro/photo_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include <cstdio>  // before jpeglib.h, which uses FILE without including it
#include <jpeglib.h>

#include "photo_load_fixtures.h"
#include "quadrants.h"
#include "tavimoro/face.h"
#include "tavimoro/resize.h"
#include "test_images.h"

namespace tavimoro {
namespace {

// The marker of a baseline JPEG's frame header, which holds the picture's size.
constexpr std::uint8_t SOF0[] = {0xFF, 0xC0};

using namespace fixtures;

// The sides differ so that a swap shows. Half the width, 120, is a multiple of 8, so the quadrants
// of a 1-bit image meet on a byte boundary. The height is the smallest side the loader accepts.
constexpr std::uint32_t W = 240;
constexpr std::uint32_t H = 200;
// In the order top-left, top-right, bottom-left, bottom-right, as the tables of expected colours
// below.
const std::array<Rgb, 4> COLOURS = {{{220, 30, 40}, {30, 200, 60}, {40, 50, 210}, {230, 220, 40}}};
// For sources with one value to a pixel. Times 257 these give the 16-bit samples used below, which
// reduce to the same greys exactly: 30 * 257 = 7710, and 7710 / 257 = 30.
const std::array<Rgb, 4> GREYS = {{{30, 30, 30}, {90, 90, 90}, {150, 150, 150}, {210, 210, 210}}};

RgbImage sample_photo(const std::array<Rgb, 4>& colours = COLOURS) { return quadrants(W, H, colours); }

std::string error_text(const std::expected<LoadedPhoto, LoadError>& result) {
  return result ? std::string("(loaded)") : result.error().text();
}

// Quadrant samples of any type, the same value in every channel of a pixel.
template <typename T>
std::vector<T> quadrant_samples(const std::array<T, 4>& values, int channels) {
  // Channels are interleaved. Where one of them is alpha it gets the quadrant's value as well, so
  // a loader that multiplied colour by alpha would turn 30 into about 4 and be caught.
  std::vector<T> samples;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x)
      for (int c = 0; c < channels; ++c) samples.push_back(values[(y < H / 2 ? 0 : 2) + (x < W / 2 ? 0 : 1)]);
  return samples;
}

// RGBA from a quadrant image: the quadrants in `clear` get alpha 0.
Bytes rgba_of(const RgbImage& image, std::array<bool, 4> clear) {
  Bytes rgba;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb c = pixel(image, x, y);
      // `clear` has the quadrants' order; an empty initializer leaves the whole image opaque.
      // Transparent pixels keep their colour bytes, which the tests on transparency look for.
      const bool transparent = clear[(y < image.height / 2 ? 0 : 2) + (x < image.width / 2 ? 0 : 1)];
      rgba.insert(rgba.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(transparent ? 0 : 255)});
    }
  }
  return rgba;
}

Bytes palette_png(const RgbImage& image) {
  std::vector<Rgb> palette;
  // Fills `palette` as well as returning the indices, so it must run before the palette is handed
  // on. The same holds in the two functions below.
  const GifFrame frame = gif_frame_of(image, palette);
  return png({image.width, image.height, 3, 8, true, palette}, frame.indices);
}

Bytes palette_gif(const RgbImage& image) {
  std::vector<Rgb> palette;
  const GifFrame frame = gif_frame_of(image, palette);
  return gif(image.width, image.height, palette, {frame});
}

Bytes palette_tiff(const RgbImage& image, std::uint16_t orientation = 1) {
  std::vector<Rgb> palette;
  const GifFrame frame = gif_frame_of(image, palette);
  // One 8-bit channel with photometric 3, which in TIFF means that the samples are palette
  // indices.
  TiffSpec spec = tiff_spec(image.width, image.height, 1, 8, 1, 3);
  spec.palette = palette;
  spec.orientation = orientation;
  return tiff(spec, frame.indices);
}

// Left and right halves of one grey each. With the defaults the picture is flat, for tests that
// look at the size alone.
Bytes grey_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t left = 128, std::uint8_t right = 128) {
  return jpeg(quadrants(width, height,
                        {{{left, left, left}, {right, right, right}, {left, left, left}, {right, right, right}}}),
              JpegKind::Grey, 75);
}

TEST(LoadPhoto, RefusesWhatIsNotAPhoto) {
  const std::string text = "This is a text file named holiday.jpg\n";
  // The start of an HEIC file, cut off inside its first box after the file type.
  const Bytes heic = {0,   0,   0,   0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',  0,   0,   0,   0,
                      'm', 'i', 'f', '1',  'h', 'e', 'i', 'c', 0,   0,   0,   0x10, 'm', 'e', 't', 'a'};
  // A RIFF file of another kind: the first four bytes alone must not pass for WebP.
  const Bytes wave = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", Bytes(text.begin(), text.end())},
      {"heic", heic},
      {"riff that is not webp", wave},
      {"jpeg signature alone", {0xFF, 0xD8, 0xFF}},
  };
  for (const auto& c : cases) {
    const auto result = load_photo(c.bytes);
    ASSERT_FALSE(result) << c.name;
    ASSERT_TRUE(std::holds_alternative<LoadError::Unreadable>(result.error().kind)) << c.name;
    EXPECT_TRUE(result.error().text().starts_with("not a readable photo: ")) << c.name << ": " << error_text(result);
    // Something must follow the prefix, so that the reason is not left blank.
    EXPECT_GT(result.error().text().size(), std::string("not a readable photo: ").size()) << c.name;
  }
  // Shows that the file type box was recognised and that the refusal came from the HEIF reader,
  // not from a failure to name the format.
  EXPECT_TRUE(load_photo(heic).error().text().starts_with("not a readable photo: HEIF: "))
      << error_text(load_photo(heic));
}

struct FormatCase {
  const char* name;
  // Makes the file when called, so each test builds one format at a time.
  std::function<Bytes()> make;
  std::array<Rgb, 4> colours;
  // The slack handed to expect_quadrants: 0 where the format keeps samples exactly, more for lossy
  // coding.
  int tolerance;
};

// The lambdas copy the photos they use, because `photo` and `grey` are gone once this returns.
std::vector<FormatCase> every_format() {
  const RgbImage photo = sample_photo();
  const RgbImage grey = sample_photo(GREYS);
  const std::array<Rgb, 4> black_white = {{{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}};
  return {
      {"jpeg", [=] { return jpeg(photo); }, COLOURS, 12},
      {"jpeg progressive", [=] { return jpeg(photo, JpegKind::Rgb, 90, true); }, COLOURS, 14},
      {"jpeg grey", [=] { return jpeg(grey, JpegKind::Grey); }, GREYS, 4},
      {"jpeg cmyk", [=] { return jpeg(photo, JpegKind::Cmyk); }, COLOURS, 12},
      {"jpeg ycck", [=] { return jpeg(photo, JpegKind::Ycck); }, COLOURS, 12},
      {"png rgb", [=] { return png_rgb(photo); }, COLOURS, 0},
      {"png palette interlaced", [=] { return palette_png(photo); }, COLOURS, 0},
      {"png grey 1-bit",
       [] {
         // One byte holds eight pixels, so x goes in steps of 8 and a row is 30 bytes, 15 for each
         // half. 0x00 is eight black pixels, written in the top-left and bottom-right quadrants.
         Bytes packed;
         for (std::uint32_t y = 0; y < H; ++y)
           for (std::uint32_t x = 0; x < W; x += 8) packed.push_back((x < W / 2) == (y < H / 2) ? 0x00 : 0xFF);
         return png({W, H, 0, 1, false, {}}, packed);
       },
       black_white, 0},
      {"png grey alpha",
       [] {
         // Colour type 4 is grey with alpha. Both channels carry the quadrant's value, so the
         // expected greys come out only if alpha is dropped, not applied.
         return png({W, H, 4, 8, false, {}}, quadrant_samples<std::uint8_t>({30, 90, 150, 210}, 2));
       },
       GREYS, 0},
      {"png rgba 16-bit",
       [] {
         return png({W, H, 6, 16, false, {}},
                    as_bytes(quadrant_samples<std::uint16_t>({30 * 257, 90 * 257, 150 * 257, 210 * 257}, 4)));
       },
       GREYS, 0},
      {"gif", [=] { return palette_gif(photo); }, COLOURS, 0},
      {"webp lossy", [=] { return webp_lossy(photo); }, COLOURS, 12},
      {"webp lossy alpha",
       [=] {
         // Starts opaque, then sets each fourth byte, the alpha, to 200. The file gets a real
         // alpha channel, and the colours must come through undimmed.
         Bytes rgba = rgba_of(photo, {});
         for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 200;
         return webp_lossy_rgba(W, H, rgba);
       },
       COLOURS, 12},
      {"webp lossless", [=] { return webp_lossless(W, H, rgba_of(photo, {})); }, COLOURS, 0},
      {"tiff rgb", [=] { return tiff_rgb(photo); }, COLOURS, 0},
      {"tiff rgb tiled lzw",
       [=] {
         // Compression 5 is LZW. Tiles reach the loader in another order than rows, so a mistake
         // in placing them shows in the quadrants.
         TiffSpec spec = tiff_spec(W, H);
         spec.tiled = true;
         spec.compression = 5;
         return tiff(spec, photo.pixels);
       },
       COLOURS, 0},
      {"tiff rgb 16-bit planes",
       [] {
         // The channels are stored as separate planes, which the loader has to weave together
         // again.
         TiffSpec spec = tiff_spec(W, H, 3, 16);
         spec.separate = true;
         return tiff(spec, as_bytes(quadrant_samples<std::uint16_t>({30 * 257, 90 * 257, 150 * 257, 210 * 257}, 3)));
       },
       GREYS, 0},
      {"tiff grey alpha deflate",
       [] {
         TiffSpec spec = tiff_spec(W, H, 2, 8, 1, 1);
         // Extra sample type 2 is unassociated alpha: the grey was not multiplied by it, so 30
         // under an alpha of 30 must stay 30. Compression 8 is Deflate.
         spec.extra = 2;
         spec.compression = 8;
         return tiff(spec, quadrant_samples<std::uint8_t>({30, 90, 150, 210}, 2));
       },
       GREYS, 0},
      {"tiff palette", [=] { return palette_tiff(photo); }, COLOURS, 0},
      {"bmp 24-bit", [=] { return bmp(photo); }, COLOURS, 0},
      {"bmp 32-bit top down", [=] { return bmp(photo, 32, true); }, COLOURS, 0},
      {"bmp 8-bit palette", [=] { return bmp(photo, 8); }, COLOURS, 0},
  };
}

TEST(LoadPhoto, DecodesEveryFormatAsStored) {
  for (const FormatCase& c : every_format()) {
    const auto result = load_photo(c.make());
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->image.width, W) << c.name;
    EXPECT_EQ(result->image.height, H) << c.name;
    // Three bytes to a pixel with no padding between rows: 240 * 200 * 3 = 144000.
    EXPECT_EQ(result->image.pixels.size(), std::size_t{W} * H * 3) << c.name;
    // None of these files carries an EXIF date, so a value here would be made up.
    EXPECT_FALSE(result->capture_date) << c.name;
    expect_quadrants(result->image, c.colours, c.tolerance, c.name);
  }
}

TEST(LoadPhoto, RoundsWideSamplesToEightBits) {
  // Reductions that differ from dropping the low byte: 0x00FF is nearer 1 than 0, 0xFF00 nearer 254.
  const std::array<Rgb, 4> rounded = {{{1, 1, 1}, {254, 254, 254}, {128, 128, 128}, {255, 255, 255}}};
  // Divided by 257 these are 0.99, 254.01, exactly 128 and exactly 255. Dropping the low byte
  // would give 0 and 255 for the first two.
  const std::array<std::uint16_t, 4> wide = {0x00FF, 0xFF00, 0x8080, 0xFFFF};
  // 0.25 and 0.5 of 255 round up; out-of-range values clamp and NaN becomes 0.
  const std::array<Rgb, 4> floats = {{{64, 64, 64}, {128, 128, 128}, {0, 0, 0}, {255, 255, 255}}};
  // Differs from `floats` in the last quadrant, where the half-float case holds a NaN instead of a
  // value of 1 or more.
  const std::array<Rgb, 4> halves = {{{64, 64, 64}, {128, 128, 128}, {0, 0, 0}, {0, 0, 0}}};
  const struct {
    const char* name;
    Bytes bytes;
    std::array<Rgb, 4> expected;
  } cases[] = {
      {"png grey 16-bit", png({W, H, 0, 16, false, {}}, as_bytes(quadrant_samples(wide, 1))), rounded},
      {"tiff rgb 16-bit", tiff(tiff_spec(W, H, 3, 16), as_bytes(quadrant_samples(wide, 3))), rounded},
      {"tiff grey float",
       tiff(tiff_spec(W, H, 1, 32, 3, 1), as_bytes(quadrant_samples<float>({0.25f, 0.5f, -0.5f, 2.0f}, 1))), floats},
      {"tiff rgb double",
       tiff(tiff_spec(W, H, 3, 64, 3, 2), as_bytes(quadrant_samples<double>({0.25, 0.5, -1.0, 1.0}, 3))), floats},
      // Half floats 0.25, 0.5, -1 and a NaN.
      {"tiff grey half",
       tiff(tiff_spec(W, H, 1, 16, 3, 1),
            as_bytes(quadrant_samples<std::uint16_t>({0x3400, 0x3800, 0xBC00, 0x7E00}, 1))),
       halves},
  };
  for (const auto& c : cases) {
    const auto result = load_photo(c.bytes);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    // No tolerance: the sources are lossless, so a difference of one is a rounding mistake.
    expect_quadrants(result->image, c.expected, 0, c.name);
  }
}

TEST(LoadPhoto, KeepsColoursUnderTransparentPixels) {
  const RgbImage photo = sample_photo();
  // Two opposite quadrants are transparent and two are not, so kept and lost colours would stand
  // side by side in one picture.
  const std::array<bool, 4> clear = {true, false, false, true};
  const struct {
    const char* name;
    Bytes bytes;
    std::array<Rgb, 4> expected;
  } cases[] = {
      {"png rgba", png({W, H, 6, 8, false, {}}, rgba_of(photo, clear)), COLOURS},
      {"png grey alpha 16-bit",
       png({W, H, 4, 16, false, {}},
           as_bytes(std::vector<std::uint16_t>(quadrant_samples<std::uint16_t>({30 * 257, 0, 150 * 257, 0}, 2)))),
       {{{30, 30, 30}, {0, 0, 0}, {150, 150, 150}, {0, 0, 0}}}},
      {"webp lossless", webp_lossless(W, H, rgba_of(photo, clear)), COLOURS},
      {"tiff unassociated alpha",
       [&] {
         // Four channels with type 2 alpha, which promises that the colours are stored as they
         // are, also where alpha is 0.
         TiffSpec spec = tiff_spec(W, H, 4);
         spec.extra = 2;
         return tiff(spec, rgba_of(photo, clear));
       }(),
       COLOURS},
  };
  for (const auto& c : cases) {
    const auto result = load_photo(c.bytes);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    expect_quadrants(result->image, c.expected, 0, c.name);
  }
}

TEST(LoadPhoto, TruncatedFilesAreUnreadable) {
  for (const FormatCase& c : every_format()) {
    const Bytes whole = c.make();
    // Twelve bytes keep the signature, even the "WEBP" at bytes 8 to 11 of a RIFF file, so the
    // format is recognised and its decoder has to notice the end. The other cuts fall at a third,
    // a half and four fifths of the file.
    for (const std::size_t size : {std::size_t{12}, whole.size() / 3, whole.size() / 2, whole.size() * 4 / 5}) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      const auto result = load_photo(cut);
      ASSERT_FALSE(result) << c.name << " cut to " << size << " of " << whole.size() << " bytes";
      EXPECT_TRUE(std::holds_alternative<LoadError::Unreadable>(result.error().kind)) << c.name;
    }
  }
  // A JPEG cut inside its picture data and closed with an end marker: libjpeg would fill the missing
  // rows with grey and call it a success.
  for (const bool progressive : {false, true}) {
    Bytes cut = jpeg(sample_photo(), JpegKind::Rgb, 90, progressive);
    cut.resize(cut.size() * 3 / 4);
    // 0xFF 0xD9 is the end marker, so the file looks properly closed although a quarter of it is
    // gone.
    cut.insert(cut.end(), {0xFF, 0xD9});
    EXPECT_FALSE(load_photo(cut)) << (progressive ? "progressive" : "baseline");
  }
  // A photo past the cap cut halfway, upright and on its side: the resize that waits for its rows
  // (on the decoder's thread or on others) is let go, and nothing of it comes back.
  RgbImage large(6700, 6000);
  // 6700 x 6000 is 40.2 million pixels, just above the cap of 40 million. One channel of each
  // pixel gets x ^ y, the channel changing with x, which gives the coded data detail over the
  // whole picture.
  for (std::uint32_t y = 0; y < large.height; ++y)
    for (std::uint32_t x = 0; x < large.width; ++x)
      large.row(y)[std::size_t{x} * 3 + x % 3] = static_cast<std::uint8_t>(x ^ y);
  const Bytes large_jpeg = jpeg(large, JpegKind::Rgb, 75);
  // A single thread decodes and resizes by itself, while with three the resize can be waiting on
  // another thread when the data ends. Both must finish with an error and not hang.
  Workers one(1), three(3);
  for (const int orientation : {1, 6}) {
    Bytes cut = with_exif(large_jpeg, {orientation, std::nullopt, std::nullopt});
    cut.resize(cut.size() / 2);
    for (Workers* workers : {&one, &three}) {
      const auto result = load_photo(cut, *workers);
      ASSERT_FALSE(result) << "capped, orientation " << orientation << ", " << workers->size() << " threads";
      EXPECT_TRUE(std::holds_alternative<LoadError::Unreadable>(result.error().kind));
    }
  }
  // A cut BMP whose compression field is not one of the known ones: stb_image reads it as
  // uncompressed, with zeros past the end of the data.
  Bytes unknown_compression = bmp(sample_photo(), 8);
  // Bytes 30 to 33 of a BMP hold the compression field. The cut that follows leaves pixels
  // missing, which must be noticed even with this value.
  std::fill_n(unknown_compression.begin() + 30, 4, 0xFF);
  unknown_compression.resize(unknown_compression.size() / 2);
  EXPECT_FALSE(load_photo(unknown_compression));
}

TEST(LoadPhoto, JpegLackingOnlyItsEndMarkerLoadsWhenItHasOneScan) {
  // Only the end marker missing: a single-scan file still holds every row; a progressive one cannot
  // be told from one that lacks its later scans.
  for (const bool progressive : {false, true}) {
    const Bytes whole = jpeg(sample_photo(), JpegKind::Rgb, 90, progressive);
    // The end marker is the last two bytes, so the picture data itself is whole.
    const Bytes no_end(whole.begin(), whole.end() - 2);
    const auto cut = load_photo(no_end);
    if (progressive) {
      EXPECT_FALSE(cut) << "progressive";
    } else {
      ASSERT_TRUE(cut) << error_text(cut);
      // Loading is not enough: the pixels must equal those of the complete file, last rows
      // included.
      EXPECT_EQ(cut->image.pixels, load_photo(whole)->image.pixels);
    }
  }
}

// Replaces the big-endian 16-bit value at the given offset.
void put_be16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  // High byte first, as JPEG stores its lengths and sizes. The caller must leave room for two
  // bytes at `at`.
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// A frame header that claims a smaller picture than the coded data holds leaves that data over before
// each restart marker; libjpeg only warns and hands back a scrambled picture. Stray bytes between
// segments and after the picture do not touch it.
TEST(LoadPhoto, JpegWithCodedDataLeftOverBeforeARestartMarkerIsUnreadable) {
  // The sizes of a camera file that showed the fault; detail everywhere, so every block holds data.
  const RgbImage photo = noise_image(910, 1137, 3);
  const Bytes whole = jpeg(photo, JpegKind::Rgb, 90, false, 1);
  // The untouched file must load, so that the refusal below can be put down to the changed size
  // alone.
  ASSERT_TRUE(load_photo(whole));
  const auto sof = std::search(whole.begin(), whole.end(), std::begin(SOF0), std::end(SOF0));
  ASSERT_NE(sof, whole.end());
  Bytes lying = whole;
  // From the marker on come two bytes of marker, two of length and one of precision. That puts the
  // height at +5 and the width at +7.
  const auto at = static_cast<std::size_t>(sof - whole.begin());
  // 600 instead of 1137 and, below, 800 instead of 910: the decoder expects fewer blocks than were
  // coded.
  put_be16(lying, at + 5, 600);  // height
  put_be16(lying, at + 7, 800);  // width
  const auto refused = load_photo(lying);
  ASSERT_FALSE(refused);
  // Restart markers are 0xd0 to 0xd7, so the text is matched up to the digit they share.
  EXPECT_NE(error_text(refused).find("extraneous bytes before marker 0xd"), std::string::npos) << error_text(refused);

  // Padding between two segments (before the frame header) and after the end marker.
  Bytes padded(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));
  // libjpeg gives the same warning for bytes skipped here, but names the frame header's marker.
  // The loader must therefore go by the marker and not refuse on the warning as such.
  padded.insert(padded.end(), 37, 0x00);
  padded.insert(padded.end(), whole.begin() + static_cast<std::ptrdiff_t>(at), whole.end());
  padded.insert(padded.end(), 512, 0x00);
  const auto loaded = load_photo(padded);
  ASSERT_TRUE(loaded) << error_text(loaded);
  EXPECT_EQ(loaded->image.pixels, load_photo(whole)->image.pixels);
}

void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // Low byte first, as BMP headers store their numbers, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The value of IFD0 entry `tag` in a little-endian TIFF, rewritten as a LONG.
void set_tiff_long(Bytes& bytes, std::uint16_t tag, std::uint32_t value) {
  // Bytes 4 to 7 of a TIFF hold the offset of its first directory. That begins with a two-byte
  // count, followed by entries of 12 bytes: tag, type, number of values, value. memcpy is used
  // because the offsets need not be aligned.
  std::uint32_t ifd = 0;
  std::memcpy(&ifd, bytes.data() + 4, 4);
  std::uint16_t count = 0;
  std::memcpy(&count, bytes.data() + ifd, 2);
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint8_t* entry = bytes.data() + ifd + 2 + i * 12u;
    std::uint16_t entry_tag = 0;
    std::memcpy(&entry_tag, entry, 2);
    // A tag that is not in the directory leaves the file unchanged.
    if (entry_tag != tag) continue;
    // Type 4 is LONG, 32 bits. The type has to change with the value, because a 16-bit SHORT ends
    // at 65535 and could not hold the 100000 written here.
    const std::uint16_t long_type = 4;
    std::memcpy(entry + 2, &long_type, 2);
    std::memcpy(entry + 8, &value, 4);
  }
}

// Each file is small and valid but for the size in its header. The load must refuse on that size;
// the text checked at the end tells this from an error met later, while decoding.
TEST(LoadPhoto, RefusesImagesThatNeedMoreThanOneGibibyte) {
  const RgbImage small = quadrants(16, 16, COLOURS);
  Bytes huge_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 0x000186A0 is 100000, so the pixels would take 100000 * 100000 * 3 bytes, 30 GB. There is no
  // image data in the file, and the header has to be enough for the refusal.
  const Bytes ihdr = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 2, 0, 0, 0};  // 100000 x 100000 RGB
  const Bytes png_header = png_chunk("IHDR", ihdr);
  huge_png.insert(huge_png.end(), png_header.begin(), png_header.end());
  const Bytes end = png_chunk("IEND", {});
  huge_png.insert(huge_png.end(), end.begin(), end.end());

  Bytes huge_jpeg = jpeg(small);
  // Starts after the two-byte start marker. The bound i + 9 keeps both 16-bit fields, which end at
  // i + 8, inside the file.
  for (std::size_t i = 2; i + 9 < huge_jpeg.size(); ++i) {
    if (huge_jpeg[i] == 0xFF && huge_jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
      put_be16(huge_jpeg, i + 5, 65000);
      put_be16(huge_jpeg, i + 7, 65000);
      break;
    }
  }
  Bytes huge_gif = palette_gif(small);
  // A GIF stores its canvas width at bytes 6 and 7 and the height at 8 and 9.
  huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = 0xFF;  // canvas 65535 x 65535
  Bytes huge_bmp = bmp(small);
  // A BMP stores its width at offset 18 and its height at 22. Three bytes for each of 50000 x
  // 50000 pixels come to 7.5 GB.
  put_le32(huge_bmp, 18, 50000);
  put_le32(huge_bmp, 22, 50000);
  TiffSpec one_strip = tiff_spec(16, 16);
  // The image's 16 rows lie in a single strip. Tags 256 and 257, rewritten below, are the width
  // and the height.
  one_strip.rows_per_strip = 16;
  Bytes huge_tiff = tiff(one_strip, small.pixels);
  set_tiff_long(huge_tiff, 256, 100000);
  set_tiff_long(huge_tiff, 257, 100000);

  const struct {
    const char* name;
    const Bytes& bytes;
  } cases[] = {{"png", huge_png}, {"jpeg", huge_jpeg}, {"gif", huge_gif}, {"bmp", huge_bmp}, {"tiff", huge_tiff}};
  for (const auto& c : cases) {
    const auto result = load_photo(c.bytes);
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(error_text(result).ends_with("needs more than 1 GiB")) << c.name << ": " << error_text(result);
  }
}

TEST(LoadPhoto, DamagedExifLeavesThePhotoUnrotatedAndUndated) {
  const Bytes good = jpeg(sample_photo());
  const auto with_app1 = [&](Bytes payload) {
    // An APP1 segment: marker, two bytes for the length filled in below, and the "Exif" name with
    // two zeros that sets it apart from other uses of APP1.
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), payload.begin(), payload.end());
    // The length counts its own two bytes but not the marker's. For the 64 bytes of junk the
    // segment is 74 bytes long and states 72.
    put_be16(segment, 2, static_cast<std::uint16_t>(segment.size() - 2));
    Bytes file(good.size() + segment.size());
    // A JPEG must begin with its two-byte start marker, so the segment goes right after that and
    // the rest of the file follows.
    std::copy_n(good.begin(), 2, file.begin());
    std::copy(segment.begin(), segment.end(), file.begin() + 2);
    std::copy(good.begin() + 2, good.end(), file.begin() + 2 + static_cast<std::ptrdiff_t>(segment.size()));
    return file;
  };
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"junk", with_app1(Bytes(64, 0xAB))},
      {"tiff header pointing nowhere", with_app1({'I', 'I', 42, 0, 0x00, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4})},
      {"half an exif block", with_app1([] {
         Bytes block = exif_block({6, "2024:03:15 10:20:30", std::nullopt});
         // Ten bytes hold the eight-byte TIFF header and little more. The orientation of 6 and the
         // date set above are cut off and must not show in the result.
         block.resize(10);
         return block;
       }())},
  };
  for (const auto& c : cases) {
    const auto result = load_photo(c.bytes);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    // A quarter turn would have made the width 200.
    EXPECT_EQ(result->image.width, W) << c.name;
    EXPECT_FALSE(result->capture_date) << c.name;
    expect_quadrants(result->image, COLOURS, 12, c.name);
  }
}

TEST(LoadPhoto, TurnsEachOfTheEightOrientationsUpright) {
  // Which stored quadrant (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) ends up in each
  // upright quadrant.
  constexpr std::array<std::array<int, 4>, 9> UPRIGHT = {{
      {},
      {0, 1, 2, 3},  // as stored
      {1, 0, 3, 2},  // mirrored left-right
      {3, 2, 1, 0},  // turned 180 degrees
      {2, 3, 0, 1},  // mirrored top-bottom
      {0, 2, 1, 3},  // transposed
      {2, 0, 3, 1},  // turned 90 degrees clockwise
      {3, 1, 2, 0},  // transversed
      {1, 3, 0, 2},  // turned 90 degrees counter-clockwise
  }};
  const RgbImage photo = sample_photo();
  const struct {
    const char* name;
    // Makes the file for one orientation, so each container goes through the same eight values.
    std::function<Bytes(int)> make;
    int tolerance;
  } containers[] = {
      {"jpeg exif",
       [&](int o) {
         return with_exif(jpeg(photo), {o, std::nullopt, std::nullopt});
       },
       12},
      {"png exif",
       [&](int o) {
         return with_png_exif(png_rgb(photo), exif_block({o, std::nullopt, std::nullopt}));
       },
       0},
      {"webp exif",
       [&](int o) {
         return with_exif(webp_lossless(W, H, rgba_of(photo, {})), {o, std::nullopt, std::nullopt});
       },
       0},
      {"tiff tag", [&](int o) { return tiff_rgb(photo, static_cast<std::uint16_t>(o)); }, 0},
      {"tiff tag, palette", [&](int o) { return palette_tiff(photo, static_cast<std::uint16_t>(o)); }, 0},
  };
  for (const auto& container : containers) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      const std::string what = std::string(container.name) + ", orientation " + std::to_string(orientation);
      const auto result = load_photo(container.make(orientation));
      ASSERT_TRUE(result) << what << ": " << error_text(result);
      // Orientations 5 to 8 include a quarter turn or a transposition and so exchange width and
      // height.
      const bool turned = orientation >= 5;
      EXPECT_EQ(result->image.width, turned ? H : W) << what;
      EXPECT_EQ(result->image.height, turned ? W : H) << what;
      std::array<Rgb, 4> expected;
      // The table says which stored quadrant is seen in each upright corner. Orientation 6 has {2,
      // 0, 3, 1}, so the top-left corner shows stored quadrant 2, {40, 50, 210}. Entry 0 of the
      // table stays empty because orientations count from 1.
      for (int q = 0; q < 4; ++q) expected[q] = COLOURS[UPRIGHT[orientation][q]];
      expect_quadrants(result->image, expected, container.tolerance, what);
    }
  }
}

TEST(LoadPhoto, RefusesPhotosTooSmallOnTheirUprightSides) {
  // A side of 200 is accepted and one of 199 refused, whichever side it is. A stored 199 x 4000
  // with orientation 6 must be reported as 4000 x 199, the way the user sees the photo.
  const struct {
    std::uint32_t width, height;
    int orientation;
    std::uint32_t upright_width, upright_height;
    bool loads;
  } cases[] = {
      {200, 150, 1, 200, 150, false}, {199, 4000, 6, 4000, 199, false}, {4000, 199, 8, 199, 4000, false},
      {200, 200, 1, 200, 200, true},  {4000, 200, 6, 200, 4000, true},
  };
  for (const auto& c : cases) {
    const std::string what =
        std::to_string(c.width) + "x" + std::to_string(c.height) + " o" + std::to_string(c.orientation);
    const auto result =
        load_photo(with_exif(grey_jpeg(c.width, c.height), {c.orientation, std::nullopt, std::nullopt}));
    if (c.loads) {
      ASSERT_TRUE(result) << what << ": " << error_text(result);
      EXPECT_EQ(result->image.width, c.upright_width) << what;
      EXPECT_EQ(result->image.height, c.upright_height) << what;
      continue;
    }
    ASSERT_FALSE(result) << what;
    // Points into `result`, and is null when the error is of another kind.
    const auto* small = std::get_if<LoadError::TooSmall>(&result.error().kind);
    ASSERT_NE(small, nullptr) << what << ": " << error_text(result);
    EXPECT_EQ(small->width, c.upright_width) << what;
    EXPECT_EQ(small->height, c.upright_height) << what;
    EXPECT_EQ(result.error().text(),
              "photo too small (" + std::to_string(c.upright_width) + "x" + std::to_string(c.upright_height) + ")");
  }
}

TEST(LoadPhoto, ScalesPhotosAboveFortyMegapixelsDown) {
  const struct {
    std::uint32_t width, height;
    int orientation;
    // The scale is the square root of 40 million over the pixel count, and the sides are rounded
    // down: for 50 million it is 0.8944, and 10000 x 5000 becomes 8944 x 4472.
    std::uint32_t expected_width, expected_height;
  } cases[] = {
      {10000, 5000, 1, 8944, 4472},  // 50 MP: the box sqrt(40 / 50) of each side
      {7000, 7000, 1, 6324, 6324},   // 49 MP
      {6000, 6000, 1, 6000, 6000},   // 36 MP stays
      {5000, 10000, 6, 8944, 4472},  // capped on its upright size
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
    // Dark left half, light right half: upright, orientation 6 puts the dark half on top.
    const auto result =
        load_photo(with_exif(grey_jpeg(c.width, c.height, 40, 220), {c.orientation, std::nullopt, std::nullopt}));
    ASSERT_TRUE(result) << what << ": " << error_text(result);
    const RgbImage& image = result->image;
    EXPECT_EQ(image.width, c.expected_width) << what;
    EXPECT_EQ(image.height, c.expected_height) << what;
    // Asserted before pixels are read, so that the sampling below stays inside the buffer.
    ASSERT_EQ(image.pixels.size(), std::size_t{c.expected_width} * c.expected_height * 3) << what;
    const bool turned = c.orientation == 6;
    // Sampled in the middle of each half, a quarter of the side away from the edge between dark
    // and light, where the resize mixes the two. For the turned photo the halves lie one above the
    // other.
    const Rgb dark =
        turned ? pixel(image, image.width / 2, image.height / 4) : pixel(image, image.width / 4, image.height / 2);
    const Rgb light = turned ? pixel(image, image.width / 2, image.height * 3 / 4)
                             : pixel(image, image.width * 3 / 4, image.height / 2);
    EXPECT_NEAR(dark[0], 40, 3) << what;
    EXPECT_NEAR(light[0], 220, 3) << what;
  }
}

// The stored pixels of a JPEG as a plain libjpeg decode gives them, with the loader's settings.
RgbImage stored_pixels(const Bytes& bytes) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  // The error manager must be in place before the decompressor is created, since creating it can
  // already report an error. The standard one ends the process on a fatal error, so this is for
  // intact files.
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  // After jpeg_read_header, which sets the default colour space and would overwrite this, and
  // before jpeg_start_decompress, which fixes the output.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  RgbImage image(d.output_width, d.output_height);
  // jpeg_read_scanlines moves output_scanline on by the rows it delivered, which is what ends the
  // loop.
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = image.row(d.output_scanline);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return image;
}

// The upright image, pixel by pixel from where each upright pixel is stored.
RgbImage oriented(const RgbImage& stored, int orientation) {
  const std::uint32_t w = stored.width, h = stored.height;
  const bool swapped = orientation >= 5;
  // For orientations 5 to 8 the upright image is as wide as the stored one is high.
  RgbImage upright(swapped ? h : w, swapped ? w : h);
  for (std::uint32_t uy = 0; uy < upright.height; ++uy) {
    for (std::uint32_t ux = 0; ux < upright.width; ++ux) {
      // Runs over the upright pixels and looks up where each is stored, so that none is left out
      // or written twice. With orientation 6 and a stored 301 x 237, the upright corner (0, 0)
      // comes from (0, 236), the stored bottom-left. The subtractions cannot go below zero, since
      // ux and uy stay within the side they are taken from.
      std::uint32_t sx = ux, sy = uy;
      switch (orientation) {
        case 2: sx = w - 1 - ux; break;
        case 3: sx = w - 1 - ux, sy = h - 1 - uy; break;
        case 4: sy = h - 1 - uy; break;
        case 5: sx = uy, sy = ux; break;
        case 6: sx = uy, sy = h - 1 - ux; break;
        case 7: sx = w - 1 - uy, sy = h - 1 - ux; break;
        case 8: sx = w - 1 - uy, sy = ux; break;
        default: break;
      }
      std::memcpy(upright.row(uy) + std::size_t{ux} * 3, stored.row(sy) + std::size_t{sx} * 3, 3);
    }
  }
  return upright;
}

// A JPEG is decoded straight into its upright image, and a capped one resized while it is still being
// decoded; whatever the orientation and the threads, the bytes are those of the stored pixels turned
// upright, or for a capped photo resized and turned in the order the loader has always used: a
// quarter turn after the resize, a mirroring before it. The face search's grey image, where the load
// makes it on the way, is the reduction of that upright image.
TEST(LoadPhoto, JpegsComeOutAsTheirStoredPixelsTurnedAndResized) {
  const struct {
    std::uint32_t width, height;
    // The large sizes get fewer orientations, enough for each order of turning and resizing.
    std::vector<int> orientations;
  } cases[] = {
      {301, 237, {1, 2, 3, 4, 5, 6, 7, 8}},
      {1500, 1100, {1, 6}},        // reduced for the face search
      {6700, 6000, {1, 3, 6, 7}},  // 40.2 MP, just above the cap
  };
  Workers one(1), two(2), three(3);
  for (const auto& c : cases) {
    RgbImage photo(c.width, c.height);
    // Seeded with the width, so each size has the same noise on every run.
    std::uint32_t seed = c.width;
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        std::uint8_t* p = photo.row(y) + std::size_t{x} * 3;
        // Red grows with x and green with y, so a row or column out of place changes the values.
        // Blue is noise, which keeps neighbouring pixels from being alike and shows small
        // differences in the resize.
        p[0] = static_cast<std::uint8_t>(x * 255 / c.width), p[1] = static_cast<std::uint8_t>(y * 255 / c.height);
        p[2] = static_cast<std::uint8_t>(seed >> 24);
      }
    }
    const Bytes plain = jpeg(photo, JpegKind::Rgb, 90);
    // Decoded once for each size: the orientation is in the EXIF block alone and does not change
    // the coded pixels.
    const RgbImage stored = stored_pixels(plain);
    for (const int orientation : c.orientations) {
      const std::string what =
          std::to_string(c.width) + "x" + std::to_string(c.height) + " o" + std::to_string(orientation);
      const Bytes bytes = with_exif(plain, {orientation, std::nullopt, std::nullopt});
      // A first load with one thread tells the final size, from which the expected image is worked
      // out. The pixels are compared in the loop over the workers below.
      const auto sized = load_photo(bytes, one);
      ASSERT_TRUE(sized) << what << ": " << error_text(sized);
      const std::uint32_t fw = sized->image.width, fh = sized->image.height;
      const bool swapped = orientation >= 5;
      RgbImage expected;
      // A final size equal to the upright one means no cap, so turning is enough. Otherwise 6700 x
      // 6000 is scaled by sqrt(40 / 40.2): with orientation 6 the result is 5985 x 6683, so the
      // stored pixels are resized to 6683 x 5985 and then turned. Orientations 1 to 4 are mirrored
      // first and resized afterwards. The two orders can round differently, and the comparison is
      // exact.
      if (fw == (swapped ? c.height : c.width) && fh == (swapped ? c.width : c.height))
        expected = oriented(stored, orientation);
      else if (swapped)
        expected = oriented(resize_triangle(stored, fh, fw), orientation);
      else
        expected = resize_triangle(oriented(stored, orientation), fw, fh);
      const DetectionPlan plan = plan_detection(fw, fh);
      const GrayImage expected_gray = resize_triangle_gray709(expected, plan.width, plan.height);
      // Upright photos that the face search reduces get their grey image from the load.
      const bool with_gray = orientation == 1 && plan.factor < 1.0f;
      for (Workers* workers : {&one, &two, &three}) {
        const std::string on = what + " on " + std::to_string(workers->size()) + " threads";
        const auto result = load_photo(bytes, *workers);
        // Asserted for each number of threads, as a load that succeeds on one could still fail on
        // several.
        ASSERT_TRUE(result) << on << ": " << error_text(result);
        EXPECT_EQ(result->image.pixels, expected.pixels) << on;
        EXPECT_EQ(result->face_gray.pixels.empty(), !with_gray) << on;
        if (with_gray) {
          EXPECT_EQ(result->face_gray.pixels, expected_gray.pixels) << on;
        }
      }
    }
  }
}

// A caller that no longer wants the photo (a newer one was opened) stops the decoding between its
// batches of rows; the load then fails and says so.
TEST(LoadPhoto, AJpegLoadStopsWhenItsWorkersAreAskedTo) {
  const Bytes plain = jpeg(quadrants(1500, 1100, COLOURS), JpegKind::Rgb, 90);
  std::stop_source stop;
  // Requested before the load begins, so the outcome does not depend on timing.
  stop.request_stop();
  for (const int orientation : {1, 6}) {
    const Bytes bytes = with_exif(plain, {orientation, std::nullopt, std::nullopt});
    for (const unsigned count : {1u, 3u}) {
      Workers stopped(count, stop.get_token());
      const auto result = load_photo(bytes, stopped);
      ASSERT_FALSE(result) << orientation << " on " << count;
      EXPECT_EQ(result.error().text(), "not a readable photo: stopped");
      // The source is a temporary that is gone at once, so no stop can be requested through this
      // token. It shows that a token by itself does not keep the same bytes from loading.
      Workers going(count, std::stop_source().get_token());
      EXPECT_TRUE(load_photo(bytes, going)) << orientation << " on " << count;
    }
  }
}

TEST(LoadPhoto, LoadsTheFirstImageOfAnAnimationOrMultiPageFile) {
  // Frame 1 covers part of a 300 x 240 canvas: red on its left, transparent on its right. Frame 2
  // would paint the whole canvas green.
  constexpr std::uint32_t CW = 300, CH = 240, FX = 50, FY = 40, FW = 100, FH = 80;
  const std::vector<Rgb> palette = {{220, 30, 40}, {30, 200, 60}, {230, 220, 40}};
  // The frame's transparent index is 2, which is yellow in the palette. If transparency were
  // ignored, yellow would show in the right half.
  GifFrame first{FX, FY, FW, FH, true, 2, {}};
  for (std::uint32_t y = 0; y < FH; ++y)
    for (std::uint32_t x = 0; x < FW; ++x) first.indices.push_back(x < FW / 2 ? 0 : 2);
  // Index 1, green, over the whole canvas and without transparency: painting this frame too would
  // change all the points checked below.
  const GifFrame second{0, 0, CW, CH, false, -1, std::vector<std::uint8_t>(std::size_t{CW} * CH, 1)};
  const Bytes animated_gif = gif(CW, CH, palette, {first, second});

  // The WebP frame is opaque in both halves, so its right half is expected blue where the GIF's is
  // black.
  const RgbImage red_blue = quadrants(FW, FH, {{{220, 30, 40}, {40, 50, 210}, {220, 30, 40}, {40, 50, 210}}});
  const RgbImage green = quadrants(CW, CH, {{{30, 200, 60}, {30, 200, 60}, {30, 200, 60}, {30, 200, 60}}});
  const Bytes animated_webp = webp_animation(
      CW, CH,
      {{FX, FY, webp_lossless(FW, FH, rgba_of(red_blue, {}))}, {0, 0, webp_lossless(CW, CH, rgba_of(green, {}))}});

  // Red above blue, while the second page is green throughout; reading the wrong page cannot give
  // either colour.
  const RgbImage page_one = quadrants(CW, CH, {{{220, 30, 40}, {220, 30, 40}, {40, 50, 210}, {40, 50, 210}}});
  const Bytes two_pages = tiff_pages({{tiff_spec(CW, CH), page_one.pixels}, {tiff_spec(CW, CH), green.pixels}});

  const Rgb black = {0, 0, 0}, red = {220, 30, 40}, blue = {40, 50, 210};
  const struct {
    const char* name;
    const Bytes& bytes;
    // `outside` is the canvas beyond the first frame, which must come out black.
    Rgb frame_left, frame_right, outside;
  } cases[] = {
      {"gif", animated_gif, red, black, black},
      {"webp", animated_webp, red, blue, black},
  };
  for (const auto& c : cases) {
    const auto result = load_photo(c.bytes);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->image.width, CW) << c.name;
    EXPECT_EQ(result->image.height, CH) << c.name;
    // The middle of the frame's left half: x = 50 + 25 = 75, y = 40 + 40 = 80. The right half is
    // read at x = 125.
    EXPECT_EQ(pixel(result->image, FX + FW / 4, FY + FH / 2), c.frame_left) << c.name;
    EXPECT_EQ(pixel(result->image, FX + FW * 3 / 4, FY + FH / 2), c.frame_right) << c.name;
    // Points near two corners of the canvas, then five pixels right of the frame on its top row,
    // (155, 40), and five below it in its first column, (50, 125). The last two would show a frame
    // put in the wrong place.
    for (const auto& [x, y] : {std::pair{10u, 10u}, {CW - 10, CH - 10}, {FX + FW + 5, FY}, {FX, FY + FH + 5}})
      EXPECT_EQ(pixel(result->image, x, y), c.outside) << c.name << " at " << x << "," << y;
  }
  const auto pages = load_photo(two_pages);
  ASSERT_TRUE(pages) << error_text(pages);
  EXPECT_EQ(pixel(pages->image, 10, 10), red);
  EXPECT_EQ(pixel(pages->image, 10, CH - 10), blue);
}

TEST(LoadPhoto, TakesTheCaptureDateFromTheExifDateFields) {
  const std::string valid_date_time = "2023:12:01 08:00:00";
  const struct {
    const char* name;
    // Orientation, original date and plain date time, in that order.
    ExifTags tags;
    // The original date decides as soon as it is present: if it is blank or malformed there is no
    // date, even with a good date time beside it. The digits and separators are checked for their
    // places, not for their range, so month 13 and an all-zero date pass through. Text after the
    // seconds is ignored.
    std::optional<std::string> expected;
  } cases[] = {
      {"original wins over date time", {std::nullopt, "2024:03:15 10:20:30", valid_date_time}, "2024-03-15"},
      {"date time alone", {std::nullopt, std::nullopt, valid_date_time}, "2023-12-01"},
      {"blank original does not fall back", {std::nullopt, "                   ", valid_date_time}, std::nullopt},
      {"colons only", {std::nullopt, "    :  :     :  :  ", valid_date_time}, std::nullopt},
      {"unset camera clock", {std::nullopt, "0000:00:00 00:00:00", std::nullopt}, "0000-00-00"},
      {"any two digits for the month", {std::nullopt, "2024:13:45 10:20:30", std::nullopt}, "2024-13-45"},
      {"dashes instead of colons", {std::nullopt, "2024-03-15 10:20:30", std::nullopt}, std::nullopt},
      {"no time of day", {std::nullopt, "2024:03:15", std::nullopt}, std::nullopt},
      {"letters in the time", {std::nullopt, "2024:03:15 10:2x:30", std::nullopt}, std::nullopt},
      {"text after the time", {std::nullopt, "2024:03:15 10:20:30.250", std::nullopt}, "2024-03-15"},
      {"orientation only", {1, std::nullopt, std::nullopt}, std::nullopt},
  };
  const Bytes photo = jpeg(sample_photo());
  for (const auto& c : cases) {
    const auto result = load_photo(with_exif(photo, c.tags));
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->capture_date, c.expected) << c.name;
  }

  // The same date in the other containers, each of which stores its EXIF data in its own way.
  const ExifTags original = {std::nullopt, "2024:03:15 10:20:30", std::nullopt};
  const struct {
    const char* name;
    Bytes bytes;
  } containers[] = {
      {"png", with_png_exif(png_rgb(sample_photo()), exif_block(original))},
      {"webp", with_exif(webp_lossy(sample_photo()), original)},
      {"tiff", with_exif(tiff_rgb(sample_photo()), original)},
  };
  for (const auto& c : containers) {
    const auto result = load_photo(c.bytes);
    ASSERT_TRUE(result) << c.name << ": " << error_text(result);
    EXPECT_EQ(result->capture_date, "2024-03-15") << c.name;
  }
}

TEST(PeekPhotoSize, ReadsTheStoredSizeOfEveryFormatWithoutDecoding) {
  // Two different sides, so a swap shows. The TIFF is tagged with orientation 6 and must still
  // give 321 x 234. A top-down BMP stores its height as a negative number, which must come out as
  // 234.
  const RgbImage image = quadrants(321, 234, COLOURS);
  std::vector<Rgb> palette;
  const GifFrame frame = gif_frame_of(image, palette);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"jpeg", jpeg(image)},
      {"png", png_rgb(image)},
      {"gif", gif(321, 234, palette, {frame})},
      {"webp", webp_lossy(image)},
      {"tiff", tiff_rgb(image, 6)},
      {"bmp", bmp(image)},
      {"bmp top down", bmp(image, 32, true)},
  };
  for (const auto& c : cases) {
    const auto size = peek_photo_size(c.bytes);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, 321u) << c.name;  // stored, not turned by the orientation
    EXPECT_EQ(size->height, 234u) << c.name;
  }
  // Empty input and plain text give no size instead of a size of zero.
  EXPECT_FALSE(peek_photo_size(Bytes{}));
  EXPECT_FALSE(peek_photo_size(as_bytes(std::vector<char>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'})));

  // What a load holds: the decoded image and, for a photo past the cap, the capped copy beside it.
  EXPECT_EQ(load_memory({1000, 1000}), 6'000'000u);
  // 18000 x 18000 x 3 bytes for the decoded image, plus the capped copy of at most 40 million
  // pixels, 120 million bytes.
  EXPECT_EQ(load_memory({18000, 18000}), 972'000'000u + 120'000'000u);
  // 30 GB for the decoded image is more than a decoder may allocate, so that part of the estimate
  // stops at the limit. The capped copy is still added on top.
  EXPECT_EQ(load_memory({100'000, 100'000}), DECODE_MAX_ALLOC + 120'000'000u);
}

}  // namespace
}  // namespace tavimoro
