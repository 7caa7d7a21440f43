#pragma once
// Photo files made in the tests with the same libraries the loader reads them with.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "jpeg_fixture.h"
#include "tavimoro/image.h"

namespace tavimoro::fixtures {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// Four flat quarters: top-left, top-right, bottom-left, bottom-right. All eight orientations of it
// look different.
RgbImage quadrants(std::uint32_t width, std::uint32_t height, const std::array<Rgb, 4>& colours);
Rgb pixel(const RgbImage& image, std::uint32_t x, std::uint32_t y);

// PNG from samples in PNG's own layout (16-bit samples in host order), optional palette.
struct PngSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  std::uint8_t bit_depth = 8;
  bool interlaced = false;
  std::vector<Rgb> palette;
};
Bytes png(const PngSpec& spec, std::span<const std::uint8_t> samples);
Bytes png_rgb(const RgbImage& image);
// One chunk: length, type, data, CRC.
Bytes png_chunk(const char* type, std::span<const std::uint8_t> data);
// The same PNG with an eXIf chunk after its header.
Bytes with_png_exif(const Bytes& png, std::span<const std::uint8_t> tiff_exif);

struct GifFrame {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
  std::vector<std::uint8_t> indices;  // width * height, rows top to bottom
};
// A GIF with one global palette.
Bytes gif(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& palette,
          const std::vector<GifFrame>& frames);
// Palette index of each pixel, for a quadrant image of at most 256 colours.
GifFrame gif_frame_of(const RgbImage& image, std::vector<Rgb>& palette);

Bytes webp_lossy(const RgbImage& image, float quality = 95);
// Lossy with an alpha plane (VP8X, ALPH and VP8 chunks).
Bytes webp_lossy_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// Lossless RGBA; exact keeps the colours of fully transparent pixels.
Bytes webp_lossless(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
struct WebpFrame {
  std::uint32_t left = 0, top = 0;  // even
  Bytes still;                      // a simple lossless WebP file holding the frame
};
Bytes webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<WebpFrame>& frames);

// TIFF from contiguous samples in host order (uint8, uint16, half, float or double by bits).
struct TiffSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 3;
  std::uint16_t bits = 8;
  std::uint16_t format = 1;       // 1 unsigned, 3 floating point
  std::uint16_t photometric = 2;  // 1 grey, 2 RGB, 3 palette
  bool separate = false;
  bool tiled = false;
  std::uint16_t orientation = 1;
  std::uint16_t extra = 0;  // 2: one unassociated alpha sample at the end
  std::uint16_t compression = 1;
  std::uint32_t rows_per_strip = 16;
  std::vector<Rgb> palette;
};
TiffSpec tiff_spec(std::uint32_t width, std::uint32_t height, std::uint16_t samples = 3, std::uint16_t bits = 8,
                   std::uint16_t format = 1, std::uint16_t photometric = 2);
Bytes tiff(const TiffSpec& spec, std::span<const std::uint8_t> samples);
Bytes tiff_pages(const std::vector<std::pair<TiffSpec, Bytes>>& pages);
Bytes tiff_rgb(const RgbImage& image, std::uint16_t orientation = 1);

// Bits 24 or 32 store the colours; 1, 4 or 8 store a palette of the image's colours.
Bytes bmp(const RgbImage& image, int bits = 24, bool top_down = false);

// EXIF written by exiv2 into a JPEG, WebP or TIFF file (not PNG: see with_png_exif).
struct ExifTags {
  std::optional<int> orientation;
  std::optional<std::string> original;   // DateTimeOriginal
  std::optional<std::string> date_time;  // DateTime
};
Bytes with_exif(const Bytes& file, const ExifTags& tags);
// The EXIF block alone, as a PNG eXIf chunk holds it.
Bytes exif_block(const ExifTags& tags);

// Samples of 16 bits (or half floats, floats, doubles) as the bytes the encoders take.
template <typename T>
Bytes as_bytes(const std::vector<T>& values) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
  return Bytes(p, p + values.size() * sizeof(T));
}

}  // namespace tavimoro::fixtures
