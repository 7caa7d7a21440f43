#pragma once
// Our PNG icons as pixels: the window's own icon, which the window hands to the system, and the larger
// one the About window shows.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavimoro {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA, rows top to bottom
};

// Any PNG the window can take as its icon, converted to 8-bit RGBA; none when it does not decode.
std::optional<IconImage> decode_icon(std::span<const std::uint8_t> png);

}  // namespace tavimoro
