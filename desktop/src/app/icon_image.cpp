/*
 * Decodes a PNG held in memory into RGBA pixels with libspng, checking the header before
 * allocating the pixel buffer; a failure at any step gives nullopt.
 */
#include "app/icon_image.h"

#include <spng.h>

#include <memory>

namespace tavimoro {
namespace {

// An icon is small; anything larger is not one of ours.
constexpr std::uint32_t MAX_ICON_SIDE = 1024;

// Lets the unique_ptr release the context on every early return.
struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

std::optional<IconImage> decode_icon(std::span<const std::uint8_t> png) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context || spng_set_png_buffer(context.get(), png.data(), png.size()) != 0) return std::nullopt;
  spng_ihdr header{};
  // A side of 1024 still passes, which caps the buffer at 1024 x 1024 x 4 bytes, or 4 MiB.
  if (spng_get_ihdr(context.get(), &header) != 0 || header.width > MAX_ICON_SIDE || header.height > MAX_ICON_SIDE) {
    return std::nullopt;
  }
  std::size_t size = 0;
  if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  IconImage icon{static_cast<int>(header.width), static_cast<int>(header.height), std::vector<std::uint8_t>(size)};
  if (spng_decode_image(context.get(), icon.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  return icon;
}

}  // namespace tavimoro
