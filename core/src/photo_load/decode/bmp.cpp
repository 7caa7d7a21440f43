#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

std::uint32_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

}  // namespace

// The header is checked here first: stb_image reads zeros past the end of its input instead of
// failing, and it tries every other format it knows (TGA has no signature) on a header it does
// not take as BMP.
Decoded decode_bmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 18) return std::unexpected(std::string("BMP header stops early"));
  const std::uint32_t header = u32_at(bytes, 14);
  if (header != 12 && header != 40 && header != 56 && header != 108 && header != 124)
    return std::unexpected(std::string("BMP header is not supported"));
  if (bytes.size() < 14 + std::size_t{header}) return std::unexpected(std::string("BMP header stops early"));
  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = BI_RGB;
  if (header == 12) {
    width = u16_at(bytes, 18);
    height = u16_at(bytes, 20);
    bits = u16_at(bytes, 24);
  } else {
    width = static_cast<std::int32_t>(u32_at(bytes, 18));
    height = static_cast<std::int32_t>(u32_at(bytes, 22));  // negative: rows stored top down
    bits = u16_at(bytes, 28);
    compression = u32_at(bytes, 30);
  }
  height = std::llabs(height);
  if (width <= 0 || height == 0) return std::unexpected(std::string("BMP image is empty"));
  if (exceeds_alloc_limit(rgb_bytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))))
    return std::unexpected(too_large("BMP"));
  // Only uncompressed rows can be checked against the file's length; stb_image reads no other kind
  // but run-length coding, which it refuses.
  if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS)
    return std::unexpected("BMP compression " + std::to_string(compression) + " is not supported");
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t end = std::uint64_t{u32_at(bytes, 10)} + row_bytes * static_cast<std::uint64_t>(height);
  if (end > bytes.size()) return std::unexpected(std::string("BMP data stops early"));
  if (bytes.size() > INT_MAX) return std::unexpected(std::string("BMP file is too large"));

  int w = 0, h = 0, channels = 0;
  const std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3));
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return std::unexpected(std::string(reason != nullptr ? reason : "BMP could not be decoded"));
  }
  if (w != width || h != height) return std::unexpected(std::string("BMP size does not match its header"));

  StoredImage stored;
  stored.image = RgbImage(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  std::copy(pixels.get(), pixels.get() + stored.image.pixels.size(), stored.image.pixels.begin());
  return stored;
}

}  // namespace tavimoro::decode
