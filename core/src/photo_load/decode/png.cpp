#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <spng.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

// Ancillary chunks (text, profiles) are kept in memory by the decoder; a photo needs few of them.
constexpr std::size_t CHUNK_CACHE_LIMIT = 64u << 20;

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

}  // namespace

Decoded decode_png(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
  if (!ctx) return std::unexpected(std::string("out of memory"));
  std::size_t chunk_limit = 0, cache_limit = 0;
  spng_get_chunk_limits(ctx.get(), &chunk_limit, &cache_limit);
  spng_set_chunk_limits(ctx.get(), chunk_limit, CHUNK_CACHE_LIMIT);
  spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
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
  if (size < count * (wide ? samples * 2 : 3)) return std::unexpected(std::string("PNG decoder gave an unexpected size"));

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
