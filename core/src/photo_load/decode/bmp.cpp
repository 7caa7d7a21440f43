#include <algorithm>
#include <cstring>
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
constexpr std::uint64_t BAND_BYTES = 8u << 20;

// One band of an uncompressed BMP's rows, shown to stb_image as a BMP of its own: the file as it is
// up to its pixels, but for the height, followed by the band's rows.
class BandFile {
 public:
  BandFile(std::span<const std::uint8_t> bytes, std::uint64_t pixels_at, std::uint64_t row_bytes, bool core_header,
           bool top_down)
      : bytes_(bytes),
        pixels_at_(pixels_at),
        row_bytes_(row_bytes),
        top_down_(top_down),
        height_at_(core_header ? 20 : 22),
        height_size_(core_header ? 2 : 4) {}

  // Rows [first, first + count) of the upright image; a file stored bottom up holds them in the other
  // order at the other end, and stb_image turns them round as it does for a whole file.
  void select(std::uint32_t first, std::uint32_t count, std::uint32_t height) {
    const std::uint64_t stored_first = top_down_ ? first : height - first - count;
    rows_ = bytes_.subspan(pixels_at_ + stored_first * row_bytes_, count * row_bytes_);
    const std::uint32_t stored_height = top_down_ ? 0u - count : count;
    for (int i = 0; i < 4; ++i) height_[i] = static_cast<std::uint8_t>(stored_height >> (8 * i));
    at_ = 0;
  }

  static int read(void* user, char* out, int size) { return static_cast<BandFile*>(user)->copy(out, size); }
  static void skip(void* user, int count) {
    auto* file = static_cast<BandFile*>(user);
    file->at_ = std::min(file->at_ + static_cast<std::uint64_t>(std::max(count, 0)), file->size());
  }
  static int eof(void* user) { return static_cast<BandFile*>(user)->at_ >= static_cast<BandFile*>(user)->size(); }

 private:
  std::uint64_t size() const { return pixels_at_ + rows_.size(); }

  int copy(char* out, int size) {
    const std::uint64_t start = at_;
    const std::uint64_t end = std::min(at_ + static_cast<std::uint64_t>(std::max(size, 0)), this->size());
    while (at_ < end) {
      const bool in_header = at_ < pixels_at_;
      const std::uint8_t* from = in_header ? bytes_.data() + at_ : rows_.data() + (at_ - pixels_at_);
      const std::uint64_t count = std::min(end, in_header ? pixels_at_ : this->size()) - at_;
      std::memcpy(out + (at_ - start), from, count);
      at_ += count;
    }
    for (std::uint64_t i = 0; i < height_size_; ++i) {
      const std::uint64_t at = height_at_ + i;
      if (at >= start && at < end) out[at - start] = static_cast<char>(height_[i]);
    }
    return static_cast<int>(end - start);
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t pixels_at_;
  std::uint64_t row_bytes_;
  bool top_down_;
  std::uint64_t height_at_;
  std::uint64_t height_size_;
  std::span<const std::uint8_t> rows_;
  std::uint8_t height_[4] = {};
  std::uint64_t at_ = 0;
};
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
  const bool top_down = height < 0;
  height = std::llabs(height);
  if (width <= 0 || height == 0) return std::unexpected(std::string("BMP image is empty"));
  if (exceeds_alloc_limit(rgb_bytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))))
    return std::unexpected(too_large("BMP"));
  // Only uncompressed rows can be checked against the file's length; stb_image reads no other kind
  // but run-length coding, which it refuses.
  if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS)
    return std::unexpected("BMP compression " + std::to_string(compression) + " is not supported");
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t pixels_at = u32_at(bytes, 10);
  if (pixels_at + row_bytes * static_cast<std::uint64_t>(height) > bytes.size())
    return std::unexpected(std::string("BMP data stops early"));
  // Bit-field masks follow the short Windows headers. Pixels said to start before the end of all
  // that would have stb_image read the header again as pixels.
  const bool masks = (header == 40 || header == 56) && (bits == 16 || bits == 32) && compression == BI_BITFIELDS;
  if (pixels_at < 14 + std::uint64_t{header} + (masks ? 12 : 0))
    return std::unexpected(std::string("BMP pixels start inside its header"));

  // stb_image allocates its own image; taken in bands of rows, that costs one band beside ours.
  StoredImage stored;
  stored.image = RgbImage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  const std::uint64_t row_out = rgb_bytes(static_cast<std::uint64_t>(width), 1);
  const auto band_rows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(BAND_BYTES / row_out, 1, height));
  BandFile file(bytes, pixels_at, row_bytes, header == 12, top_down);
  const stbi_io_callbacks callbacks{BandFile::read, BandFile::skip, BandFile::eof};
  for (std::uint32_t first = 0; first < stored.image.height; first += band_rows) {
    const std::uint32_t rows = std::min(band_rows, stored.image.height - first);
    file.select(first, rows, stored.image.height);
    int w = 0, h = 0, channels = 0;
    const std::unique_ptr<stbi_uc, StbFree> band(stbi_load_from_callbacks(&callbacks, &file, &w, &h, &channels, 3));
    if (!band) {
      const char* reason = stbi_failure_reason();
      return std::unexpected(std::string(reason != nullptr ? reason : "BMP could not be decoded"));
    }
    if (w != width || h != static_cast<int>(rows))
      return std::unexpected(std::string("BMP size does not match its header"));
    std::copy_n(band.get(), std::size_t{rows} * row_out, stored.image.row(first));
  }
  return stored;
}

}  // namespace tavimoro::decode
