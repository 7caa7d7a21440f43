/*
 * Checks encode_jpeg from two sides: the bytes of the file it writes, and the picture a decoder
 * gets back. segments cuts a file into a list that the marker and table tests index by position,
 * so both first assert that the list is long enough. decode runs a file through libjpeg, and
 * pattern supplies the input images. The last test passes images that must give an empty result.
 */
#include "tavimoro/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace tavimoro {
namespace {

struct Segment {
  std::uint8_t marker;
  std::vector<std::uint8_t> body;  // without the length field
};

// Splits a baseline file into its marker segments; the entropy-coded data after SOS is skipped.
std::vector<Segment> segments(const std::vector<std::uint8_t>& jpeg) {
  std::vector<Segment> out;
  std::size_t i = 0;
  while (i + 1 < jpeg.size()) {
    // A malformed or cut-off file ends the walk with the segments found so far, so the caller sees
    // the damage as a short list.
    if (jpeg[i] != 0xFF) return out;
    const std::uint8_t marker = jpeg[i + 1];
    i += 2;
    // SOI and EOI have no length field; reading one would swallow the bytes after them.
    if (marker == 0xD8 || marker == 0xD9) {
      out.push_back({marker, {}});
      continue;
    }
    if (i + 2 > jpeg.size()) return out;
    // Big-endian, and it counts its own two bytes: 00 10 gives 16, so 14 body bytes follow. A
    // value below 2 would put the body's end before its start.
    const std::size_t length = std::size_t{jpeg[i]} << 8 | jpeg[i + 1];
    if (length < 2 || i + length > jpeg.size()) return out;
    out.push_back({marker, std::vector<std::uint8_t>(jpeg.begin() + i + 2, jpeg.begin() + i + length)});
    i += length;
    if (marker == 0xDA) {
      // Scan data: 0xFF is followed by 0x00 (stuffing) or a restart marker; anything else ends it.
      while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] & 0xF8) != 0xD0)) ++i;
    }
  }
  return out;
}

// Red rises with x, green with y, and blue jumps at mid-width, so a swapped channel or axis shows.
// Both sides must be at least 2, because the divisors are w - 1 and h - 1.
RgbImage pattern(std::uint32_t w, std::uint32_t h) {
  RgbImage image(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<std::uint8_t>(x < w / 2 ? 40 : 220);
    }
  }
  return image;
}

struct Decoded {
  bool ok = false;
  RgbImage image;
};

// base must stay the first member: libjpeg hands back a pointer to it, and decode casts that to
// the whole struct to reach jump.
struct DecodeErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

Decoded decode(const std::vector<std::uint8_t>& jpeg) {
  Decoded result;
  jpeg_decompress_struct info{};
  DecodeErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  // libjpeg's default handler ends the process, so an error jumps back to the setjmp below
  // instead, where the decoder is destroyed and ok stays false.
  errors.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeErrors*>(c->err)->jump, 1); };
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return result;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header read, which fills in defaults, and before the start, so each pixel comes
  // out as the three bytes an RgbImage row holds.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  result.image = RgbImage(info.output_width, info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result.image.row(info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  result.ok = true;
  return result;
}

// Annex K.1, in row order.
constexpr int LUMINANCE[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                               14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                               18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                               49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int CHROMINANCE[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                                 99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in row order of the k-th coefficient of a DQT table, which is stored in zig-zag order.
constexpr int ZIGZAG[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

TEST(EncodeJpeg, WritesExactlyTheBaselineJfifMarkers) {
  // The sides differ, so swapped dimensions would show in the frame header, and neither is a
  // multiple of the 8-pixel block.
  const auto jpeg = encode_jpeg(pattern(37, 23), 95);
  const auto found = segments(jpeg);
  const std::vector<std::uint8_t> expected = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
  std::vector<std::uint8_t> markers;
  for (const Segment& s : found) markers.push_back(s.marker);
  ASSERT_EQ(markers, expected);
  // segments lists EOI even when stray bytes follow it, so the end of the file is checked
  // separately.
  ASSERT_TRUE(jpeg[jpeg.size() - 2] == 0xFF && jpeg.back() == 0xD9) << "EOI ends the file";

  // JFIF 1.01, no units, density 1 x 1, no thumbnail.
  EXPECT_EQ(found[1].body, (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  // 8-bit, 23 x 37, three components, each 1 x 1; Y on table 0, Cb and Cr on table 1.
  EXPECT_EQ(found[4].body, (std::vector<std::uint8_t>{8, 0, 23, 0, 37, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
  // DC 0, AC 0, DC 1, AC 1, each the Annex K table: the DC luminance code lengths start 0 1 5 1.
  const std::uint8_t classes[] = {0x00, 0x10, 0x01, 0x11};
  // A body is one class-and-id byte, 16 counts of codes per length, then the symbols: 17 + 12 = 29
  // bytes for DC and 17 + 162 = 179 for AC.
  const std::size_t counts[] = {12, 162, 12, 162};
  for (int t = 0; t < 4; ++t) {
    const auto& body = found[5 + t].body;
    ASSERT_GE(body.size(), 17u);
    EXPECT_EQ(body[0], classes[t]);
    std::size_t symbols = 0;
    for (int i = 1; i <= 16; ++i) symbols += body[i];
    EXPECT_EQ(symbols, counts[t]);
    EXPECT_EQ(body.size(), 17 + symbols);
  }
  EXPECT_EQ((std::vector<std::uint8_t>(found[5].body.begin() + 1, found[5].body.begin() + 5)),
            (std::vector<std::uint8_t>{0, 1, 5, 1}));
}

TEST(EncodeJpeg, QuantisationTablesAreTheStandardOnesScaledForQuality) {
  for (const int quality : {-3, 1, 10, 40, 50, 75, 95, 100, 150}) {
    const auto found = segments(encode_jpeg(pattern(16, 16), quality));
    ASSERT_GE(found.size(), 4u) << quality;
    const int q = std::clamp(quality, 1, 100);
    // Quality 10 gives 500 percent, 50 gives 100 and 100 gives 0. The inputs -3 and 150 check that
    // the encoder clamps as q does.
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int t = 0; t < 2; ++t) {
      const auto& body = found[2 + t].body;
      ASSERT_EQ(body.size(), 65u);
      EXPECT_EQ(body[0], t) << "8-bit precision, table id";
      const int* base = t == 0 ? LUMINANCE : CHROMINANCE;
      for (int k = 0; k < 64; ++k) {
        // The first luminance entry, 16, becomes (16 * 500 + 50) / 100 = 80 at quality 10. At
        // quality 100 the division gives 0, and the clamp raises it to 1.
        const int value = std::clamp((base[ZIGZAG[k]] * scale + 50) / 100, 1, 255);
        ASSERT_EQ(body[1 + k], value) << "quality " << quality << " table " << t << " entry " << k;
      }
    }
  }
}

TEST(EncodeJpeg, DecodesBackToTheSameColoursAndSize) {
  const RgbImage image = pattern(61, 45);
  const Decoded back = decode(encode_jpeg(image, 95));
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.image.width, 61u);
  ASSERT_EQ(back.image.height, 45u);
  int worst = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int{image.pixels[i]} - int{back.image.pixels[i]}));
  EXPECT_LE(worst, 12);
}

TEST(EncodeJpeg, ImagesItCannotTakeGiveNoBytes) {
  EXPECT_TRUE(encode_jpeg(RgbImage(), 95).empty());
  RgbImage short_buffer(4, 4);
  // A 4 x 4 image needs 48 bytes, so with 10 the encoder has to compare the buffer with the
  // dimensions before it reads any row.
  short_buffer.pixels.resize(10);
  EXPECT_TRUE(encode_jpeg(short_buffer, 95).empty());
  // Above the format's 65,500-pixel limit libjpeg reports an error, which must not end the process.
  RgbImage too_wide(70000, 1);
  EXPECT_TRUE(encode_jpeg(too_wide, 95).empty());
}

}  // namespace
}  // namespace tavimoro
