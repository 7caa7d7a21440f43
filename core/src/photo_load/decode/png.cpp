#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <spng.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// 16-bit samples are decoded as they are and reduced here: the decoder's own reduction to 8 bits
// drops the low byte instead of rounding. The result is packed into the front of the same buffer.
void reduce_16bit(std::vector<std::uint8_t>& buffer, std::size_t count, std::size_t samples, bool grey) {
  std::uint8_t* p = buffer.data();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t value[4];
    std::memcpy(value, p + i * samples * 2, samples * 2);
    std::uint8_t* out = p + i * 3;
    if (grey) {
      out[0] = out[1] = out[2] = from_16bit(value[0]);
    } else {
      out[0] = from_16bit(value[0]);
      out[1] = from_16bit(value[1]);
      out[2] = from_16bit(value[2]);
    }
  }
  buffer.resize(count * 3);
}

// The file as the decoder is shown it: without the chunks of any length that it would keep for us
// (text, the colour profile, EXIF, suggested palettes). It inflates every compressed text chunk and
// the profile as it meets them and holds the result, so a few kilobytes of a file could take
// gigabytes, and its chunk limits would stop that only by refusing the image. None of them matters
// here: the EXIF block is read from the file's own bytes, and no profile is applied.
class MetadataFilter {
 public:
  explicit MetadataFilter(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  static int read(spng_ctx*, void* user, void* out, std::size_t length) {
    return static_cast<MetadataFilter*>(user)->fill(static_cast<std::uint8_t*>(out), length) ? 0 : SPNG_IO_EOF;
  }

 private:
  static constexpr std::size_t SIGNATURE = 8;
  static constexpr std::size_t HEADER = 8;  // length and type; the data and a 4-byte CRC follow

  static bool left_out(const std::uint8_t* type) {
    for (const char* kind : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "sPLT"})
      if (std::memcmp(type, kind, 4) == 0) return true;
    return false;
  }

  bool fill(std::uint8_t* out, std::size_t length) {
    while (length > 0) {
      if (at_ == chunk_end_) next_chunk();
      if (at_ == bytes_.size()) return false;
      const std::size_t count = std::min(length, chunk_end_ - at_);
      std::memcpy(out, bytes_.data() + at_, count);
      out += count;
      at_ += count;
      length -= count;
    }
    return true;
  }

  // Passes over the chunks left out; a header cut short is handed on as it stands, and a chunk
  // left out that runs past the end takes the rest of the file with it, as a truncated file would.
  void next_chunk() {
    const std::size_t size = bytes_.size();
    while (size - at_ >= HEADER) {
      const std::uint64_t length = std::uint64_t{bytes_[at_]} << 24 | std::uint64_t{bytes_[at_ + 1]} << 16 |
                                   std::uint64_t{bytes_[at_ + 2]} << 8 | bytes_[at_ + 3];
      const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(at_ + HEADER + length + 4, size));
      if (!left_out(bytes_.data() + at_ + 4)) {
        chunk_end_ = end;
        return;
      }
      at_ = end;
    }
    chunk_end_ = size;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::size_t chunk_end_ = std::min(SIGNATURE, bytes_.size());
};

}  // namespace

Decoded decode_png(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
  if (!ctx) return std::unexpected(std::string("out of memory"));
  MetadataFilter filter(bytes);
  if (const int error = spng_set_png_stream(ctx.get(), MetadataFilter::read, &filter))
    return std::unexpected(std::string(spng_strerror(error)));
  spng_ihdr ihdr{};
  if (const int error = spng_get_ihdr(ctx.get(), &ihdr)) return std::unexpected(std::string(spng_strerror(error)));

  // Alpha is dropped without blending, so transparency (tRNS) never matters and is not decoded.
  // 16-bit images keep their own layout (host order) with at least three bytes a pixel, except
  // plain grey, which gets an alpha sample so that the RGB result fits in the same buffer.
  int format = SPNG_FMT_RGB8;
  std::size_t samples = 3;
  const bool wide = ihdr.bit_depth == 16;
  const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  if (wide) {
    format = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ? SPNG_FMT_GA16 : SPNG_FMT_PNG;
    samples = grey ? 2 : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4 : 3;
  }
  std::size_t size = 0;
  if (const int error = spng_decoded_image_size(ctx.get(), format, &size))
    return std::unexpected(std::string(spng_strerror(error)));
  const std::size_t count = std::size_t{ihdr.width} * ihdr.height;
  if (exceeds_alloc_limit(size)) return std::unexpected(too_large("PNG"));
  if (size < count * (wide ? samples * 2 : 3))
    return std::unexpected(std::string("PNG decoder gave an unexpected size"));

  std::vector<std::uint8_t> buffer(size);
  if (const int error = spng_decode_image(ctx.get(), buffer.data(), buffer.size(), format, 0))
    return std::unexpected(std::string(spng_strerror(error)));
  if (wide) reduce_16bit(buffer, count, samples, grey);

  StoredImage stored;
  stored.image.width = ihdr.width;
  stored.image.height = ihdr.height;
  stored.image.pixels = std::move(buffer);
  return stored;
}

}  // namespace tavimoro::decode
