/*
 * Draws and measures single lines of UTF-8 text with the embedded font through FreeType. draw_text
 * and text_width walk the text the same way, one code point to one glyph, and add up the same
 * unhinted advances without kerning, so a measured width matches what is drawn. draw_glyph scales
 * an outline and hands it to FreeType's rasteriser, which calls blend_spans to mix the colour into
 * the image. Each call opens its own font and shares no state with other calls.
 */
#include "tavimoro/text.h"
#include "tavimoro/utf8.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include "tavimoro/assets.h"

namespace tavimoro {
namespace {

// One FreeType library and face per call: FreeType objects must not be shared between threads
// without a lock, and opening the embedded font costs only microseconds.
class SheetFont {
 public:
  SheetFont() {
    if (FT_Init_FreeType(&library_) != 0) {
      // Left null so that the destructor doesn't release a library that was never set up.
      library_ = nullptr;
      return;
    }
    const auto data = assets::sheet_font();
    // FreeType reads the font from this memory without copying it, so the bytes must stay in place
    // until the face is closed.
    if (FT_New_Memory_Face(library_, data.data(), static_cast<FT_Long>(data.size()), 0, &face_) != 0) face_ = nullptr;
  }
  ~SheetFont() {
    // The face goes first, because closing the library also destroys the faces that belong to it.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // A copy would release the same handles a second time.
  SheetFont(const SheetFont&) = delete;
  SheetFont& operator=(const SheetFont&) = delete;

  // Checking the face is enough, since it is set only after the library opened. The other members
  // need this to be true.
  explicit operator bool() const { return face_ != nullptr; }
  FT_Library library() const { return library_; }
  FT_Face face() const { return face_; }

  // Font units; the glyph index 0 is the font's missing-glyph form.
  FT_UInt glyph(char32_t c) const { return FT_Get_Char_Index(face_, c); }
  // Unscaled advances are whole font units rather than 16.16 fixed point, so they can be summed
  // without rounding. A failed lookup counts as zero width.
  long advance(FT_UInt glyph) const {
    FT_Fixed value = 0;
    if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &value) != 0) return 0;
    return value;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

struct Canvas {
  RgbImage* image;
  RgbColour colour;
  long origin_x;  // image column of raster x = 0
  long origin_y;  // raster row y covers image row origin_y - y - 1
};

std::uint8_t blend(float coverage, std::uint8_t colour, std::uint8_t old) {
  const float value = coverage * static_cast<float>(colour) + (1.0f - coverage) * static_cast<float>(old);
  // The fraction is cut off: coverage 128 / 255 of 70 over 255 gives 162.1, stored as 162.
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

void blend_spans(int y, int count, const FT_Span* spans, void* user) {
  const auto& canvas = *static_cast<const Canvas*>(user);
  RgbImage& image = *canvas.image;
  // FreeType's y grows upwards and image rows grow downwards. With origin_y = 100, raster row 0
  // lands on image row 99 and raster row -1 on row 100.
  const long row = canvas.origin_y - y - 1;
  if (row < 0 || row >= static_cast<long>(image.height)) return;
  std::uint8_t* pixels = image.row(static_cast<std::uint32_t>(row));
  for (int i = 0; i < count; ++i) {
    const float coverage = static_cast<float>(spans[i].coverage) / 255.0f;
    // Text may run over any edge of the image, so each span is cut to its width here, as rows were
    // above.
    const long first = std::max(0L, canvas.origin_x + spans[i].x);
    const long end = std::min(static_cast<long>(image.width), canvas.origin_x + spans[i].x + spans[i].len);
    for (long x = first; x < end; ++x) {
      std::uint8_t* p = pixels + x * 3;
      p[0] = blend(coverage, canvas.colour.r, p[0]);
      p[1] = blend(coverage, canvas.colour.g, p[1]);
      p[2] = blend(coverage, canvas.colour.b, p[2]);
    }
  }
}

// Renders one glyph with its origin at the image point (x, baseline). The outline is loaded in font
// units and scaled here, so the sub-pixel position and the scale are applied exactly once.
void draw_glyph(const SheetFont& font, FT_UInt glyph, float x, float baseline, float scale, RgbImage& image,
                RgbColour colour, std::vector<FT_Vector>& points) {
  FT_Face face = font.face();
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  // Glyphs without contours, such as a space, draw nothing here; draw_text still moves the pen
  // past them.
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
  const FT_Outline& source = face->glyph->outline;
  if (source.n_points <= 0 || source.n_contours <= 0) return;

  // The whole pixels go into the canvas origin and only the fraction into the outline, which keeps
  // the raster coordinates small.
  const float ox = std::floor(x);
  const float oy = std::floor(baseline);
  const float fx = x - ox;
  const float fy = baseline - oy;
  points.resize(static_cast<std::size_t>(source.n_points));
  for (short i = 0; i < source.n_points; ++i) {
    const float u = static_cast<float>(source.points[i].x);
    const float v = static_cast<float>(source.points[i].y);
    // Outline points are in 1/64 pixel, so 10.5 pixels become 672. Below, fy is subtracted because
    // a lower baseline in the image means a smaller y in the outline.
    points[static_cast<std::size_t>(i)].x = std::lround((fx + u * scale) * 64.0f);
    points[static_cast<std::size_t>(i)].y = std::lround((v * scale - fy) * 64.0f);
  }
  // A shallow copy: contours and tags still belong to the face's glyph slot, and only the points
  // are replaced. It must be rendered before the next glyph is loaded.
  FT_Outline outline = source;
  outline.points = points.data();

  Canvas canvas{&image, colour, static_cast<long>(ox), static_cast<long>(oy)};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = blend_spans;
  params.user = &canvas;
  FT_Outline_Render(font.library(), &outline, &params);
}

}  // namespace

void draw_text(RgbImage& image, float x, float y, float size, std::string_view text, RgbColour colour) {
  // Also keeps the float-to-integer conversions of the glyph origins defined.
  constexpr float FAR = 1e8f;
  // Written as a negated "in range" test so that NaN, which fails each comparison, is rejected
  // too.
  if (!(size > 0 && size < FAR && std::fabs(x) < FAR && std::fabs(y) < FAR)) return;
  if (image.width == 0 || image.height == 0) return;
  const SheetFont font;
  if (!font) return;
  // y is the top of the text, so the baseline lies one scaled ascender below it.
  const float baseline = y + SHEET_FONT_ASCENDER * size / SHEET_FONT_UNITS_PER_SIZE;
  const float scale = size / SHEET_FONT_UNITS_PER_SIZE;
  std::vector<FT_Vector> points;
  float pen = x;
  // next_code_point moves pos forward, which is why the loop has no step of its own.
  for (std::size_t pos = 0; pos < text.size();) {
    const FT_UInt glyph = font.glyph(next_code_point(text, pos));
    draw_glyph(font, glyph, pen, baseline, scale, image, colour, points);
    pen += static_cast<float>(font.advance(glyph)) * size / SHEET_FONT_UNITS_PER_SIZE;
  }
}

float text_width(std::string_view text, float size) {
  const SheetFont font;
  // With no font the width is 0, matching draw_text, which then draws nothing.
  if (!font) return 0;
  long units = 0;
  for (std::size_t pos = 0; pos < text.size();) units += font.advance(font.glyph(next_code_point(text, pos)));
  return static_cast<float>(units) * size / SHEET_FONT_UNITS_PER_SIZE;
}

}  // namespace tavimoro
