#include "tavimoro/photo_load.h"
#include "tavimoro/numeric.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "photo_load/decode/decode.h"
#include "photo_load/exif.h"
#include <webp/decode.h>
#include "tavimoro/resize.h"

namespace tavimoro {
namespace {

enum class Format { Jpeg, Png, Gif, Webp, Tiff, Bmp, Heif, Unknown };

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

Format recognise(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, 0, "\xFF\xD8\xFF")) return Format::Jpeg;
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1A\n")) return Format::Png;
  if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return Format::Gif;
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return Format::Webp;
  if (starts_with(bytes, 0, std::string_view("II*\0", 4)) || starts_with(bytes, 0, std::string_view("MM\0*", 4)))
    return Format::Tiff;
  if (starts_with(bytes, 0, "BM")) return Format::Bmp;
  if (starts_with(bytes, 4, "ftyp")) {
    for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "avif", "avis"})
      if (starts_with(bytes, 8, brand)) return Format::Heif;
  }
  return Format::Unknown;
}

decode::Decoded decode(Format format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case Format::Jpeg: return decode::decode_jpeg(bytes);
    case Format::Png: return decode::decode_png(bytes);
    case Format::Gif: return decode::decode_gif(bytes);
    case Format::Webp: return decode::decode_webp(bytes);
    case Format::Tiff: return decode::decode_tiff(bytes);
    case Format::Bmp: return decode::decode_bmp(bytes);
    case Format::Heif: return std::unexpected(std::string("HEIF images are not supported"));
    case Format::Unknown: break;
  }
  return std::unexpected(std::string("the image format is not recognised"));
}

bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

void swap_pixels(std::uint8_t* a, std::uint8_t* b) {
  std::swap(a[0], b[0]);
  std::swap(a[1], b[1]);
  std::swap(a[2], b[2]);
}

// Orientations 2, 3 and 4 keep the sides and are done where the pixels lie.
void flip_in_place(RgbImage& image, int orientation) {
  const std::uint32_t w = image.width, h = image.height;
  if (orientation == 2) {
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* row = image.row(y);
      for (std::uint32_t x = 0; x < w / 2; ++x) swap_pixels(row + std::size_t{x} * 3, row + std::size_t{w - 1 - x} * 3);
    }
  } else if (orientation == 3) {
    const std::size_t count = std::size_t{w} * h;
    std::uint8_t* p = image.pixels.data();
    for (std::size_t i = 0; i < count / 2; ++i) swap_pixels(p + i * 3, p + (count - 1 - i) * 3);
  } else if (orientation == 4) {
    for (std::uint32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(image.row(y), image.row(y) + std::size_t{w} * 3, image.row(h - 1 - y));
  }
}

// Orientations 5 to 8 swap the sides, so they need a second image. Along an upright row the source
// walks down or up one stored column; the work goes in square tiles so that the rows it touches stay
// in cache.
RgbImage turned(const RgbImage& source, int orientation) {
  const std::uint32_t w = source.width, h = source.height;
  const auto stride = static_cast<std::ptrdiff_t>(std::size_t{w} * 3);
  const bool upwards = orientation == 6 || orientation == 7;   // upright x runs up the stored rows
  const bool from_right = orientation == 7 || orientation == 8;  // upright y runs leftwards in a stored row
  const std::ptrdiff_t step = upwards ? -stride : stride;
  const std::uint8_t* pixels = source.pixels.data();
  RgbImage result(h, w);
  constexpr std::uint32_t TILE = 64;
  for (std::uint32_t ty = 0; ty < w; ty += TILE) {
    for (std::uint32_t tx = 0; tx < h; tx += TILE) {
      const std::uint32_t x_end = std::min(tx + TILE, h);
      for (std::uint32_t y = ty; y < std::min(ty + TILE, w); ++y) {
        // Upright (tx, y) is stored column sx, row sy.
        const std::uint32_t sx = from_right ? w - 1 - y : y;
        const std::uint32_t sy = upwards ? h - 1 - tx : tx;
        // An offset rather than a pointer: after the last pixel it steps outside the image.
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sy) * stride + static_cast<std::ptrdiff_t>(sx) * 3;
        std::uint8_t* out = result.row(y) + std::size_t{tx} * 3;
        for (std::uint32_t x = tx; x < x_end; ++x, out += 3, at += step) std::memcpy(out, pixels + at, 3);
      }
    }
  }
  return result;
}

// The box of s = sqrt(40 / megapixels) on each side, then the largest size of the photo's own
// aspect ratio that fits in it.
std::pair<std::uint32_t, std::uint32_t> capped_size(std::uint32_t width, std::uint32_t height) {
  const float megapixels = static_cast<float>(std::uint64_t{width} * height) / 1'000'000.0f;
  if (!(megapixels > MAX_PHOTO_MEGAPIXELS)) return {width, height};
  const float scale = std::sqrt(MAX_PHOTO_MEGAPIXELS / megapixels);
  const auto box_side = [scale](std::uint32_t side) {
    return saturate_cast<std::uint32_t>(std::floor(static_cast<float>(side) * scale));
  };
  const double ratio = std::min(static_cast<double>(box_side(width)) / width, static_cast<double>(box_side(height)) / height);
  const auto side = [ratio](std::uint32_t original) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(original * ratio)));
  };
  return {side(width), side(height)};
}

using Result = std::expected<LoadedPhoto, LoadError>;

// Built in place: moving a LoadError into the result trips a false warning of GCC 12.
Result unreadable(std::string message) { return Result(std::unexpect, LoadError::Unreadable{std::move(message)}); }

Result load(std::span<const std::uint8_t> bytes) {
  const Format format = recognise(bytes);
  decode::Decoded decoded = decode(format, bytes);
  if (!decoded) return unreadable(std::move(decoded.error()));

  ExifFields exif;
  if (format == Format::Jpeg || format == Format::Png || format == Format::Webp || format == Format::Tiff)
    exif = read_exif(bytes);
  const int orientation = format == Format::Tiff ? decoded->orientation : std::max(exif.orientation, 1);

  RgbImage stored = std::move(decoded->image);
  const bool swapped = swaps_sides(orientation);
  const std::uint32_t width = swapped ? stored.height : stored.width;
  const std::uint32_t height = swapped ? stored.width : stored.height;
  if (std::min(width, height) < MIN_PHOTO_SIDE)
    return Result(std::unexpect, LoadError::TooSmall{width, height});

  // At most the decoded image and one image of the final size are alive at once. A capped photo
  // that needs a quarter turn is therefore resized before it is turned: the resize of the stored
  // image to the swapped size uses the same filters, only summed in the other order.
  const auto [final_width, final_height] = capped_size(width, height);
  RgbImage image;
  if (final_width == width && final_height == height) {
    if (swapped) {
      image = turned(stored, orientation);
    } else {
      flip_in_place(stored, orientation);
      image = std::move(stored);
      // Decoders that packed wider samples into their own buffer leave spare room behind.
      if (image.pixels.capacity() != image.pixels.size()) image.pixels.shrink_to_fit();
    }
  } else if (swapped) {
    RgbImage smaller = resize_triangle(stored, final_height, final_width);
    stored = RgbImage();
    image = turned(smaller, orientation);
  } else {
    flip_in_place(stored, orientation);
    image = resize_triangle(stored, final_width, final_height);
  }
  return LoadedPhoto{std::move(image), std::move(exif.capture_date)};
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

}  // namespace

std::optional<PhotoSize> peek_photo_size(std::span<const std::uint8_t> bytes) {
  switch (recognise(bytes)) {
    case Format::Jpeg: return decode::jpeg_size(bytes);
    case Format::Tiff: return decode::tiff_size(bytes);
    case Format::Png:  // the IHDR chunk comes first
      if (bytes.size() < 24 || !starts_with(bytes, 12, "IHDR")) return std::nullopt;
      return PhotoSize{be32(bytes, 16), be32(bytes, 20)};
    case Format::Gif:  // the logical screen
      if (bytes.size() < 10) return std::nullopt;
      return PhotoSize{le16(bytes, 6), le16(bytes, 8)};
    case Format::Webp: {
      int width = 0, height = 0;
      if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return std::nullopt;
      return PhotoSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }
    case Format::Bmp: {
      if (bytes.size() < 26) return std::nullopt;
      const bool core_header = le16(bytes, 14) == 12;
      if (core_header) return PhotoSize{le16(bytes, 18), le16(bytes, 20)};
      const auto width = static_cast<std::int32_t>(le16(bytes, 18) | le16(bytes, 20) << 16);
      const auto height = static_cast<std::int32_t>(le16(bytes, 22) | le16(bytes, 24) << 16);
      if (width <= 0) return std::nullopt;
      return PhotoSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(std::llabs(std::int64_t{height}))};
    }
    case Format::Heif:
    case Format::Unknown: break;
  }
  return std::nullopt;
}

std::uint64_t load_memory(PhotoSize size) {
  const std::uint64_t decoded = std::min<std::uint64_t>(decode::rgb_bytes(size.width, size.height), DECODE_MAX_ALLOC);
  const auto capped = static_cast<std::uint64_t>(MAX_PHOTO_MEGAPIXELS * 1e6f) * 3;
  return decoded + std::min(decoded, capped);
}

std::string LoadError::text() const {
  if (const auto* small = std::get_if<TooSmall>(&kind))
    return "photo too small (" + std::to_string(small->width) + "x" + std::to_string(small->height) + ")";
  return "not a readable photo: " + std::get<Unreadable>(kind).message;
}

std::expected<LoadedPhoto, LoadError> load_photo(std::span<const std::uint8_t> bytes) {
  try {
    return load(bytes);
  } catch (const std::bad_alloc&) {
    return unreadable("not enough memory to decode the image");
  } catch (const std::exception& error) {
    return unreadable(error.what());
  }
}

}  // namespace tavimoro
