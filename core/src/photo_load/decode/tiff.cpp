#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

// The file in memory, and the latest error libtiff reported: its last words before giving up.
struct Source {
  std::span<const std::uint8_t> bytes;
  std::uint64_t offset = 0;
  std::string error;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<Source*>(handle);
  if (size <= 0 || source->offset >= source->bytes.size()) return 0;
  const std::size_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, count);
  source->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  // SEEK_CUR and SEEK_END carry negative offsets through the unsigned type.
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = source->offset;
  else if (whence == SEEK_END)
    base = source->bytes.size();
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  const auto delta = static_cast<std::int64_t>(offset);
  if (whence != SEEK_SET && delta < 0 && static_cast<std::uint64_t>(-(delta + 1)) >= base)
    return static_cast<toff_t>(-1);
  source->offset = base + offset;  // wraps back for a negative delta
  return source->offset;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }

// Strips are then read from the caller's bytes without a copy; libtiff never writes to a mapping.
int map_proc(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<Source*>(handle);
  *base = const_cast<std::uint8_t*>(source->bytes.data());
  *size = source->bytes.size();
  return 1;
}

void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* source = static_cast<Source*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  source->error = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
  return 1;  // handled: the process-wide handler stays quiet
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages libtiff reports before a file handle exists go to the process-wide handlers, which
// would print them.
void silence_libtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::string failure(const Source& source, std::string_view fallback) {
  return source.error.empty() ? std::string(fallback) : source.error;
}

enum class Sample { U8, U16, F16, F32, F64 };

template <Sample S>
std::uint8_t to_8bit(const std::uint8_t* p) {
  if constexpr (S == Sample::U8) {
    return *p;
  } else if constexpr (S == Sample::U16) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return from_16bit(v);
  } else if constexpr (S == Sample::F16) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return from_unit_float(from_half(v));
  } else if constexpr (S == Sample::F32) {
    float v;
    std::memcpy(&v, p, 4);
    return from_unit_float(v);
  } else {
    double v;
    std::memcpy(&v, p, 8);
    return from_unit_float(v);
  }
}

// How the samples of one decoded block (strip or tile) land in the RGB image.
struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Sample sample = Sample::U8;
  std::size_t sample_bytes = 1;
  std::size_t pixel_step = 1;  // samples from one pixel to the next within a block
  bool grey = false;           // one sample copied into R, G and B
  bool separate = false;       // one plane per colour
};

template <Sample S>
void put_row(const Layout& layout, const std::uint8_t* in, std::uint32_t count, int plane, std::uint8_t* out) {
  const std::size_t step = layout.pixel_step * layout.sample_bytes;
  for (std::uint32_t x = 0; x < count; ++x, in += step, out += 3) {
    if (layout.grey) {
      out[0] = out[1] = out[2] = to_8bit<S>(in);
    } else if (layout.separate) {
      out[plane] = to_8bit<S>(in);
    } else {
      out[0] = to_8bit<S>(in);
      out[1] = to_8bit<S>(in + layout.sample_bytes);
      out[2] = to_8bit<S>(in + 2 * layout.sample_bytes);
    }
  }
}

// One decoded block of block_width samples-wide rows, placed at (x, y) of the image and clipped to it.
void put_block(const Layout& layout, const std::uint8_t* block, std::uint32_t block_width, std::uint32_t rows,
               std::uint32_t x, std::uint32_t y, int plane, RgbImage& image) {
  const std::size_t row_bytes = std::size_t{block_width} * layout.pixel_step * layout.sample_bytes;
  const std::uint32_t count = std::min(block_width, layout.width - x);
  rows = std::min(rows, layout.height - y);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = block + r * row_bytes;
    std::uint8_t* out = image.row(y + r) + std::size_t{x} * 3;
    switch (layout.sample) {
      case Sample::U8: put_row<Sample::U8>(layout, in, count, plane, out); break;
      case Sample::U16: put_row<Sample::U16>(layout, in, count, plane, out); break;
      case Sample::F16: put_row<Sample::F16>(layout, in, count, plane, out); break;
      case Sample::F32: put_row<Sample::F32>(layout, in, count, plane, out); break;
      case Sample::F64: put_row<Sample::F64>(layout, in, count, plane, out); break;
    }
  }
}

// Grey or RGB in 8 or 16 bits or floating point, read strip by strip (or tile by tile) straight
// into the RGB image. libtiff's RGBA reader refuses floating point, and it would premultiply
// unassociated alpha, which must be dropped without touching the colours.
Decoded read_samples(TIFF* tiff, const Source& source, Layout layout, std::uint16_t samples) {
  const int planes = layout.separate ? (layout.grey ? 1 : 3) : 1;
  const bool tiled = TIFFIsTiled(tiff) != 0;
  std::uint32_t block_width = layout.width;
  std::uint32_t block_height = 0;
  std::uint64_t block_bytes = 0;
  if (tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &block_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &block_height);
    block_bytes = TIFFTileSize64(tiff);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &block_height);
    block_height = std::min(block_height, layout.height);
    block_bytes = TIFFStripSize64(tiff);
  }
  // At most 2^32 samples of 8 bytes in a row, so only the product with the rows can overflow.
  const std::uint64_t row_bytes = std::uint64_t{block_width} * (layout.separate ? 1 : samples) * layout.sample_bytes;
  const std::uint64_t needed =
      block_height != 0 && row_bytes > UINT64_MAX / block_height ? UINT64_MAX : row_bytes * block_height;
  if (block_width == 0 || block_height == 0 || block_bytes == 0 || block_bytes < needed)
    return std::unexpected(failure(source, "TIFF strip or tile layout is not readable"));
  if (exceeds_alloc_limit(rgb_bytes(layout.width, layout.height), block_bytes))
    return std::unexpected(too_large("TIFF"));

  RgbImage image(layout.width, layout.height);
  std::vector<std::uint8_t> block(block_bytes);
  const auto size = static_cast<tmsize_t>(block_bytes);
  for (int plane = 0; plane < planes; ++plane) {
    const auto sample_plane = static_cast<std::uint16_t>(plane);
    for (std::uint32_t y = 0; y < layout.height; y += block_height) {
      for (std::uint32_t x = 0; x < layout.width; x += block_width) {
        tmsize_t got = 0;
        std::uint64_t want = needed;
        if (tiled) {
          got = TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, sample_plane), block.data(), size);
        } else {
          // The last strip holds only the rows that are left.
          const std::uint32_t rows = std::min(block_height, layout.height - y);
          want = needed / block_height * rows;
          got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, sample_plane), block.data(), size);
        }
        if (got < 0 || static_cast<std::uint64_t>(got) < want)
          return std::unexpected(failure(source, "TIFF image data stops early"));
        put_block(layout, block.data(), block_width, block_height, x, y, plane, image);
        if (!tiled) break;
      }
    }
  }
  StoredImage stored;
  stored.image = std::move(image);
  return stored;
}

// Everything else (palette, bilevel, YCbCr, CMYK, Lab ...) through libtiff's RGBA reader. Asked for
// the file's own orientation it returns the rows as stored; asked for top-left it would apply only
// the flip part of the file's orientation and never the transpose.
Decoded read_rgba(TIFF* tiff, const Source& source, std::uint32_t width, std::uint32_t height, int orientation) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff, message)) return std::unexpected(failure(source, message));
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > ALLOC_LIMIT / 4) return std::unexpected(too_large("TIFF"));
  // Bytes rather than 32-bit words, so that the RGB result can take over the same buffer.
  std::vector<std::uint8_t> raster(count * 4);
  if (!TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<std::uint32_t*>(raster.data()), orientation, 1))
    return std::unexpected(failure(source, "TIFF image could not be read"));

  std::uint8_t* p = raster.data();
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, p + 4 * i, 4);
    p[3 * i] = static_cast<std::uint8_t>(TIFFGetR(pixel));
    p[3 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(pixel));
    p[3 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(pixel));
  }
  raster.resize(count * 3);
  StoredImage stored;
  stored.image.width = width;
  stored.image.height = height;
  stored.image.pixels = std::move(raster);
  return stored;
}

}  // namespace

std::optional<PhotoSize> tiff_size(std::span<const std::uint8_t> bytes) {
  silence_libtiff();
  Source source{bytes, 0, {}};
  const std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpen("photo", "r", &source, read_proc, write_proc, seek_proc,
                                                             close_proc, size_proc, map_proc, unmap_proc));
  if (!tiff) return std::nullopt;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  return PhotoSize{width, height};
}

Decoded decode_tiff(std::span<const std::uint8_t> bytes) {
  silence_libtiff();
  Source source{bytes, 0, {}};
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return std::unexpected(std::string("out of memory"));
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(ALLOC_LIMIT));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
  // The first page is the current directory once the file is open.
  const std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("photo", "r", &source, read_proc, write_proc, seek_proc,
                                                                close_proc, size_proc, map_proc, unmap_proc,
                                                                options.get()));
  if (!tiff) return std::unexpected(failure(source, "not a readable TIFF file"));
  // Complaints about single tags do not stop the file from opening; they would only mislead later.
  source.error.clear();

  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  std::uint16_t photometric = 0xffff, orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  if (width == 0 || height == 0) return std::unexpected(failure(source, "TIFF image is empty"));
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;

  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.grey = photometric == PHOTOMETRIC_MINISBLACK;
  layout.separate = planar == PLANARCONFIG_SEPARATE;
  layout.pixel_step = layout.separate ? 1 : samples;
  layout.sample_bytes = bits / 8u;
  bool own = (layout.grey && samples >= 1) || (photometric == PHOTOMETRIC_RGB && samples >= 3);
  if (format == SAMPLEFORMAT_UINT && bits == 8)
    layout.sample = Sample::U8;
  else if (format == SAMPLEFORMAT_UINT && bits == 16)
    layout.sample = Sample::U16;
  else if (format == SAMPLEFORMAT_IEEEFP && bits == 16)
    layout.sample = Sample::F16;
  else if (format == SAMPLEFORMAT_IEEEFP && bits == 32)
    layout.sample = Sample::F32;
  else if (format == SAMPLEFORMAT_IEEEFP && bits == 64)
    layout.sample = Sample::F64;
  else
    own = false;

  Decoded decoded = own ? read_samples(tiff.get(), source, layout, samples)
                        : read_rgba(tiff.get(), source, width, height, orientation);
  if (decoded) decoded->orientation = orientation;
  return decoded;
}

}  // namespace tavimoro::decode
