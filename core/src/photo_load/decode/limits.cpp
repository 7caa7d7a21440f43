/*
 * Checks byte counts against the decoders' memory limit; a size too big for 64 bits saturates, so
 * it is still refused.
 */
#include <limits>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {

bool exceeds_alloc_limit(std::uint64_t bytes) { return bytes > ALLOC_LIMIT; }

bool exceeds_alloc_limit(std::uint64_t first, std::uint64_t second) {
  // Each operand is tested before the sum, since UINT64_MAX + 1 would wrap to 0 and pass.
  return first > ALLOC_LIMIT || second > ALLOC_LIMIT || first + second > ALLOC_LIMIT;
}

std::string too_large(std::string_view format) { return std::string(format) + " image needs more than 1 GiB"; }

std::uint64_t rgb_bytes(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Dividing avoids the overflow being tested for; zero width must skip it.
  if (width != 0 && height > max / 3 / width) return max;
  return width * height * 3;
}

}  // namespace tavimoro::decode
