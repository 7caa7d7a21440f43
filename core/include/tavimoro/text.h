#pragma once
// Label text of the print sheet, drawn with the embedded sheet font: no shaping, no kerning,
// unhinted advances, each glyph anti-aliased at its sub-pixel position.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavimoro/image.h"
#include "tavimoro/utf8.h"

namespace tavimoro {

// The sheet font's vertical metrics in font units. The pixel size of a text is the distance from
// ascender to descender, so one font unit is size / 1210 pixels.
inline constexpr float SHEET_FONT_ASCENDER = 974.0f;
inline constexpr float SHEET_FONT_DESCENDER = -236.0f;
inline constexpr float SHEET_FONT_UNITS_PER_SIZE = SHEET_FONT_ASCENDER - SHEET_FONT_DESCENDER;

struct RgbColour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// Draws UTF-8 text with the top of its ascender at y and the first glyph's origin at x. A pixel of
// coverage c becomes c * colour + (1 - c) * old, truncated; what falls outside the image is dropped.
// Characters the font lacks take its missing-glyph form. Draws nothing if the font cannot be read.
// Safe to call from several threads at once.
void draw_text(RgbImage& image, float x, float y, float size, std::string_view text, RgbColour colour);

// Sum of the unhinted advance widths times size / 1210; 0 if the font cannot be read.
float text_width(std::string_view text, float size);

}  // namespace tavimoro
