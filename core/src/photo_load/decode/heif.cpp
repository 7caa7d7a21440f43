#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <libheif/heif.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

// libheif's side limit applies to every size it meets: the items' 'ispe' boxes when it reads the
// file, and while decoding the size a grid puts together and the size the coded data gives (its
// parameter sets), which may both differ from 'ispe'. It is libheif's own default while reading.
constexpr int MAX_SIDE = 32768;
// For decoding it comes down to what the primary image claims, with room for the tiles of a small
// grid, which may reach past the image: the coded data cannot then make more of a photo than the
// allocation limit let through.
constexpr std::uint32_t MIN_DECODE_SIDE_LIMIT = 4096;

struct ContextFree {
  void operator()(heif_context* ctx) const { heif_context_free(ctx); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

std::string error_text(const heif_error& error) {
  std::string text = "HEIF: ";
  text += error.message != nullptr && *error.message != '\0' ? error.message : "decoding failed";
  return text;
}

// The file's primary image, its size with the file's rotation and mirroring applied, read from the
// boxes without decoding anything.
struct Primary {
  std::unique_ptr<heif_context, ContextFree> context;
  std::unique_ptr<heif_image_handle, HandleRelease> handle;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::expected<Primary, std::string> open_primary(std::span<const std::uint8_t> bytes) {
  Primary primary;
  primary.context.reset(heif_context_alloc());
  if (!primary.context) return std::unexpected(std::string("HEIF: out of memory"));
  heif_context_set_maximum_image_size_limit(primary.context.get(), MAX_SIDE);
  // The bytes outlive the context, which only borrows them.
  if (const heif_error error =
          heif_context_read_from_memory_without_copy(primary.context.get(), bytes.data(), bytes.size(), nullptr);
      error.code != heif_error_Ok)
    return std::unexpected(error_text(error));
  heif_image_handle* handle = nullptr;
  if (const heif_error error = heif_context_get_primary_image_handle(primary.context.get(), &handle);
      error.code != heif_error_Ok)
    return std::unexpected(error_text(error));
  primary.handle.reset(handle);
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  if (width <= 0 || height <= 0) return std::unexpected(std::string("HEIF image has no size"));
  primary.width = static_cast<std::uint32_t>(width);
  primary.height = static_cast<std::uint32_t>(height);
  return primary;
}

// The primary image's EXIF block: four bytes giving the distance from their end to the TIFF
// header, then the block. Nothing when there is none or it does not hold together.
std::vector<std::uint8_t> exif_of(heif_image_handle* handle, std::size_t file_size) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return {};
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size < 4 || size > file_size) return {};
  std::vector<std::uint8_t> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
  const std::uint64_t offset =
      std::uint64_t{block[0]} << 24 | std::uint64_t{block[1]} << 16 | std::uint64_t{block[2]} << 8 | block[3];
  if (offset >= size - 4) return {};
  block.erase(block.begin(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset));
  return block;
}

// While decoding, libheif holds the coded planes (at most three full ones, and a fourth for alpha),
// a turned copy of them when the file rotates its image, and the interleaved result, beside the
// image returned here. Deeper samples take two bytes each.
std::uint64_t decoder_bytes(std::uint32_t width, std::uint32_t height, bool deep) {
  const std::uint64_t sample_bytes = deep ? 2 : 1;
  const std::uint64_t planes = rgb_bytes(width, height) / 3 * sample_bytes * 4;
  const std::uint64_t interleaved = rgb_bytes(width, height) * sample_bytes;
  return planes > ALLOC_LIMIT ? planes : planes * 2 + interleaved;
}

bool is_deep(heif_image_handle* handle) { return heif_image_handle_get_luma_bits_per_pixel(handle) > 8; }

}  // namespace

std::optional<HeifHeader> heif_header(std::span<const std::uint8_t> bytes) {
  const auto primary = open_primary(bytes);
  if (!primary) return std::nullopt;
  const std::uint32_t width = primary->width, height = primary->height;
  const std::uint64_t working = decoder_bytes(width, height, is_deep(primary->handle.get()));
  const std::uint64_t image = rgb_bytes(width, height);
  return HeifHeader{{width, height},
                    working > std::numeric_limits<std::uint64_t>::max() - image
                        ? std::numeric_limits<std::uint64_t>::max()
                        : working + image};
}

Decoded decode_heif(std::span<const std::uint8_t> bytes) {
  auto primary = open_primary(bytes);
  if (!primary) return std::unexpected(std::move(primary.error()));
  heif_image_handle* handle = primary->handle.get();
  const std::uint32_t width = primary->width, height = primary->height;

  // Deeper samples come out as 16-bit words and are rounded to 8 bits here; libheif's own
  // reduction drops the low bits.
  const bool deep = is_deep(handle);
  const std::uint64_t sample_bytes = deep ? 2 : 1;

  // The size comes from the file's 'ispe' boxes, so a file that claims more than the limit is
  // refused before anything is decoded.
  if (exceeds_alloc_limit(rgb_bytes(width, height), decoder_bytes(width, height, deep)))
    return std::unexpected(too_large("HEIF"));

  const std::uint32_t claimed_side = std::max({width, height, MIN_DECODE_SIDE_LIMIT});
  heif_context_set_maximum_image_size_limit(primary->context.get(),
                                            static_cast<int>(std::min<std::uint32_t>(claimed_side + 1, MAX_SIDE)));

  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return std::unexpected(std::string("HEIF: out of memory"));
  // Rotation and mirroring ('irot', 'imir') and cropping are applied by libheif; broken coded data
  // is an error rather than a picture of noise.
  options->ignore_transformations = 0;
  options->convert_hdr_to_8bit = 0;
  options->strict_decoding = 1;

  heif_image* decoded_image = nullptr;
  const heif_error error =
      heif_decode_image(handle, &decoded_image, heif_colorspace_RGB,
                        deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, options.get());
  const std::unique_ptr<heif_image, ImageRelease> image(decoded_image);
  if (error.code != heif_error_Ok) return std::unexpected(error_text(error));
  if (!image) return std::unexpected(std::string("HEIF: decoding failed"));

  // The coded data may disagree with the boxes; what was decoded is what counts.
  const int got_width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int got_height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || got_width <= 0 || got_height <= 0 || stride <= 0)
    return std::unexpected(std::string("HEIF: decoding gave no image"));
  const auto w = static_cast<std::uint32_t>(got_width), h = static_cast<std::uint32_t>(got_height);
  if (static_cast<std::uint64_t>(stride) < std::uint64_t{w} * 3 * sample_bytes)
    return std::unexpected(std::string("HEIF: decoding gave a broken image"));
  if (exceeds_alloc_limit(rgb_bytes(w, h))) return std::unexpected(too_large("HEIF"));

  RgbImage rgb(w, h);
  if (!deep) {
    for (std::uint32_t y = 0; y < h; ++y)
      std::memcpy(rgb.row(y), plane + std::size_t{y} * static_cast<std::size_t>(stride), std::size_t{w} * 3);
  } else {
    const int range = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    if (range <= 8 || range > 16) return std::unexpected(std::string("HEIF: unsupported sample depth"));
    const std::uint32_t max = (1u << range) - 1;
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* in = plane + std::size_t{y} * static_cast<std::size_t>(stride);
      std::uint8_t* out = rgb.row(y);
      for (std::size_t i = 0; i < std::size_t{w} * 3; ++i) {
        const std::uint32_t value = std::min<std::uint32_t>(in[i * 2] | std::uint32_t{in[i * 2 + 1]} << 8, max);
        out[i] = static_cast<std::uint8_t>((value * 255 + max / 2) / max);
      }
    }
  }
  StoredImage stored;
  stored.image = std::move(rgb);
  stored.exif = exif_of(handle, bytes.size());
  return stored;
}

}  // namespace tavimoro::decode

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIMORO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TAVIMORO_ADDRESS_SANITIZER)
// libheif 1.15 does not free the codec's decoder when decoding fails (some tens of kilobytes per
// broken file); sanitizer builds would report it on every broken HEIF. Its stacks often end inside
// the codec, whose frames cannot be unwound further.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libheif.so\nleak:libde265.so\nleak:libdav1d.so\nleak:libaom.so\n";
}
#endif
