#pragma once
// One decoder per file format. Each reads the whole image from memory and returns it in stored
// order (no orientation applied) as 8-bit RGB, or the library's own error text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tavimoro/image.h"
#include "tavimoro/photo_load.h"

namespace tavimoro::decode {

struct StoredImage {
  RgbImage image;
  // The file's own Orientation tag where the format has one outside EXIF (TIFF); 1 otherwise.
  int orientation = 1;
  // The EXIF block from its TIFF header on, where the decoder's library finds it more surely than
  // the EXIF reader (HEIF); empty otherwise.
  std::vector<std::uint8_t> exif;
};

using Decoded = std::expected<StoredImage, std::string>;

Decoded decode_jpeg(std::span<const std::uint8_t> bytes);

// Where a JPEG's rows go as they are decoded, so that the loader can put them straight where they
// belong (turned upright, or into an image that is resized while the rest is decoded).
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Where stored row y (0 = top) is written; each row is width * 3 bytes.
  virtual std::uint8_t* row(std::uint32_t y) = 0;
  // Rows [first, first + count) are decoded.
  virtual void rows_done(std::uint32_t first, std::uint32_t count) = 0;
};

// A JPEG whose header has been read: its stored size, and the decoding of its RGB rows into a sink.
class JpegReader {
 public:
  explicit JpegReader(std::span<const std::uint8_t> bytes);
  ~JpegReader();
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // The header's error text, or the size limit's; nothing when the rows can be read.
  const std::optional<std::string>& error() const { return error_; }
  std::uint32_t width() const;
  std::uint32_t height() const;
  // CMYK files go through decode_jpeg, which converts them once every row is there.
  bool is_rgb() const;
  // Decodes every row into the sink, in batches from the top; the error text if the data is broken,
  // or "stopped" when `stop` asked for it between two batches.
  std::optional<std::string> read(RowSink& sink, const std::stop_token& stop = {});

 private:
  friend Decoded decode_jpeg(std::span<const std::uint8_t> bytes);
  struct State;
  std::unique_ptr<State> state_;
  std::optional<std::string> error_;
};
Decoded decode_png(std::span<const std::uint8_t> bytes);
Decoded decode_gif(std::span<const std::uint8_t> bytes);
Decoded decode_webp(std::span<const std::uint8_t> bytes);
Decoded decode_tiff(std::span<const std::uint8_t> bytes);
Decoded decode_bmp(std::span<const std::uint8_t> bytes);
// HEIC and AVIF: the primary image, turned and mirrored as the file says ('irot', 'imir'), a grid
// put together; alpha, depth and thumbnail images are left out.
Decoded decode_heif(std::span<const std::uint8_t> bytes);

// The stored size from the header alone, for the formats whose header needs their library to read;
// for a JPEG also what its decoder holds, as its size limit counts it: the rows in the decoder's own
// layout and, for a file of several scans, the coefficients of the whole image.
struct JpegHeader {
  PhotoSize size;
  std::uint64_t decoder_bytes = 0;
};
std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> bytes);
std::optional<PhotoSize> tiff_size(std::span<const std::uint8_t> bytes);
// HEIF's size is already turned upright; the decoder's bytes include the image it returns.
struct HeifHeader {
  PhotoSize size;
  std::uint64_t decoder_bytes = 0;
};
std::optional<HeifHeader> heif_header(std::span<const std::uint8_t> bytes);

// Every decoder works out what it will allocate from the header and refuses more than the limit.
// Under a fuzzer's sanitizers one valid image of the full size takes minutes, so fuzzing builds
// decode only small ones.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::uint64_t ALLOC_LIMIT = 16u << 20;
#else
inline constexpr std::uint64_t ALLOC_LIMIT = DECODE_MAX_ALLOC;
#endif
bool exceeds_alloc_limit(std::uint64_t bytes);
// Two buffers alive at once; a saturated size cannot wrap around in the sum.
bool exceeds_alloc_limit(std::uint64_t first, std::uint64_t second);
std::string too_large(std::string_view format);  // "<format> image needs more than 1 GiB"

// Bytes of an 8-bit RGB image, saturating instead of wrapping.
std::uint64_t rgb_bytes(std::uint64_t width, std::uint64_t height);

// The usual rounding reductions to 8 bits.
inline std::uint8_t from_16bit(std::uint16_t value) {
  return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
}

inline std::uint8_t from_unit_float(double value) {
  if (!(value > 0.0)) return 0;  // also NaN
  if (value >= 1.0) return 255;
  return static_cast<std::uint8_t>(value * 255.0 + 0.5);
}

// IEEE half precision, as 16-bit floating-point TIFF samples store it.
inline float from_half(std::uint16_t half) {
  const int exponent = (half >> 10) & 0x1f;
  const int mantissa = half & 0x3ff;
  float magnitude;
  if (exponent == 0)
    magnitude = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    magnitude = mantissa != 0 ? NAN : INFINITY;
  else
    magnitude = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

}  // namespace tavimoro::decode
