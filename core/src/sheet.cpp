/*
 * Places copies of one photo on a sheet of paper, draws each inside a thin grey frame with a ruler
 * and caption below, and returns the sheet as JPEG or PDF bytes. The export_sheet overloads meet
 * in sheet_file: two of them first render the finished photo from a source image, the third is
 * handed one. sheet_file then runs layout_sheet, render_sheet and encode_jpeg in that order, and
 * for a PDF wraps the same JPEG in a page. Layout is done purely in millimetres with y growing
 * downwards, and pixels appear only once render_sheet applies a dpi. Running out of memory comes
 * back as an error string instead of an exception.
 */
#include "tavimoro/sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "tavimoro/jpeg.h"
#include "tavimoro/numeric.h"
#include "tavimoro/pdf.h"
#include "tavimoro/resize.h"
#include "tavimoro/text.h"

namespace tavimoro {
namespace {

constexpr RgbColour WHITE{255, 255, 255};
constexpr RgbColour FRAME_GREY{190, 190, 190};
constexpr RgbColour RULER_GREY{70, 70, 80};

// ---- layout ----

struct Grid {
  std::uint64_t cols = 0;
  std::uint64_t rows = 0;
  // Zero as soon as one direction holds no photo, which layout_sheet reads as nothing fitting.
  std::uint64_t cells() const { return cols * rows; }
};

// A billion is more copies than any paper holds, and small enough that rows times columns cannot wrap.
std::uint64_t whole_count(float value) {
  // The floor drops a photo that would fit only in part, so 2.9 gives 2.
  return std::min<std::uint64_t>(saturate_cast<std::uint64_t>(std::floor(value)), 1'000'000'000);
}

// n photos need only n - 1 gaps, so one gap is added to the usable length before dividing by photo
// plus gap. With 100 mm usable, a 2 mm gap and 32 mm photos, (100 + 2) / (32 + 2) gives 3, where
// 100 / 34 would give only 2. The ruler band is taken off the height alone, in both page
// orientations.
Grid fit(float page_w, float page_h, float pw, float ph) {
  return {whole_count((page_w - 2 * SHEET_MARGIN_MM + SHEET_GAP_MM) / (pw + SHEET_GAP_MM)),
          whole_count((page_h - 2 * SHEET_MARGIN_MM - RULER_BAND_MM + SHEET_GAP_MM) / (ph + SHEET_GAP_MM))};
}

// ---- drawing ----

// Nearest integer, halves away from zero; saturated so that no dpi makes the conversion undefined.
std::int64_t round_px(float value) {
  constexpr std::int64_t LIMIT = 1'000'000'000;  // keeps sums of positions and sizes far from wrapping
  return std::clamp(saturate_cast<std::int64_t>(std::round(value)), -LIMIT, LIMIT);
}

// Clips to the image, so callers may pass rectangles that lie partly or wholly outside it. The
// right and bottom edges are exclusive: x = -3 with w = 10 paints columns 0 to 6. A zero or
// negative size paints nothing.
void fill_rect(RgbImage& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, RgbColour colour) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + w, image.width);
  const std::int64_t y1 = std::min<std::int64_t>(y + h, image.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t row = y0; row < y1; ++row) {
    std::uint8_t* p = image.row(static_cast<std::uint32_t>(row)) + x0 * 3;
    for (std::int64_t col = x0; col < x1; ++col, p += 3) {
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

void copy_photo(RgbImage& sheet, const RgbImage& photo, std::uint32_t x, std::uint32_t y) {
  // Must come before the subtractions below, which are unsigned and would wrap for a position
  // beyond the edge.
  if (x >= sheet.width || y >= sheet.height) return;
  const std::size_t cols = std::min<std::size_t>(photo.width, sheet.width - x);
  const std::uint32_t rows = std::min<std::uint32_t>(photo.height, sheet.height - y);
  for (std::uint32_t r = 0; r < rows; ++r) std::copy_n(photo.row(r), cols * 3, sheet.row(y + r) + std::size_t{x} * 3);
}

// Draws an inch bar above a 25 mm bar, both starting at the layout's ruler position. In units of k
// = 1.6 mm, the inch ticks span 0 to 2k and the 25 mm ticks 3k to 5k, each centred on its bar. The
// whole ruler is therefore about 8 mm high, and starting 12 mm above the bottom edge it ends about
// 4 mm from it.
void draw_ruler(RgbImage& sheet, const SheetLayout& layout, float dpi, std::string_view caption) {
  const std::int64_t rx = mm_to_px(layout.ruler_x_mm, dpi);
  const std::int64_t ry = mm_to_px(layout.ruler_y_mm, dpi);
  // Two pixels at 300 dpi and four at 600, but at least one, so that lines don't vanish at a low
  // dpi.
  const std::int64_t lw = std::max<std::int64_t>(round_px(2 * dpi / 300), 1);
  const std::int64_t inch = std::max<std::int64_t>(round_px(dpi), 0);
  // Slightly shorter than the inch bar, about 295 pixels against 300 at 300 dpi.
  const std::int64_t mm25 = mm_to_px(25, dpi);
  const std::int64_t k = mm_to_px(1.6f, dpi);

  // End ticks lie inside each bar, so their outer edges are exactly one bar length apart.
  fill_rect(sheet, rx, ry + k, inch, lw, RULER_GREY);
  fill_rect(sheet, rx, ry, lw, 2 * k, RULER_GREY);
  fill_rect(sheet, rx + inch - lw, ry, lw, 2 * k, RULER_GREY);

  fill_rect(sheet, rx, ry + 4 * k, mm25, lw, RULER_GREY);
  fill_rect(sheet, rx, ry + 3 * k, lw, 2 * k, RULER_GREY);
  fill_rect(sheet, rx + mm25 - lw, ry + 3 * k, lw, 2 * k, RULER_GREY);
  // The inner ticks are half as tall as the end ticks and start k / 2 lower, which keeps them
  // centred on the bar.
  for (const float mm : {5.0f, 10.0f, 15.0f, 20.0f})
    fill_rect(sheet, rx + mm_to_px(mm, dpi), ry + 3 * k + k / 2, lw, k, RULER_GREY);

  const auto size = static_cast<float>(mm_to_px(2.4f, dpi));
  // Both labels start to the right of the inch bar, the longer of the two, so they line up under
  // each other.
  const std::int64_t label_x = rx + inch + mm_to_px(2, dpi);
  draw_text(sheet, static_cast<float>(label_x), static_cast<float>(ry), size, "1 in", RULER_GREY);
  draw_text(sheet, static_cast<float>(label_x), static_cast<float>(ry + 3 * k), size, "25 mm", RULER_GREY);

  // The caption starts 5 + 25.4 + 14 = 44.4 mm from the left edge and must leave the ruler's own
  // left margin free on the right. On a page 101.6 mm wide that leaves about 52 mm.
  const std::int64_t cx = rx + inch + mm_to_px(14, dpi);
  const auto available = static_cast<float>(std::int64_t{sheet.width} - cx - rx);
  const auto smallest = static_cast<float>(mm_to_px(1.5f, dpi));
  // Shrinks by 8% a step until the caption fits or the size is no longer above 1.5 mm. The test
  // precedes the step, so the last size can fall slightly below that limit. A caption still too
  // long then is drawn anyway and cut off at the sheet's edge.
  float caption_size = size;
  while (caption_size > smallest && text_width(caption, caption_size) > available) caption_size *= 0.92f;
  draw_text(sheet, static_cast<float>(cx), static_cast<float>(ry), caption_size, caption, RULER_GREY);
}

}  // namespace

// Tries the page upright and turned, and centres as many of the requested copies as fit. The photo
// itself is never rotated. Zero copies count as one, and a request beyond the capacity is cut down
// to it.
SheetLayout layout_sheet(const PhotoSpec& spec, PaperSize paper_size, std::uint64_t copies) {
  const Paper& page = paper(paper_size);
  const float pw = spec.width_mm;
  const float ph = spec.height_mm;
  const Grid portrait = fit(page.width_mm, page.height_mm, pw, ph);
  const Grid landscape = fit(page.height_mm, page.width_mm, pw, ph);
  // Strictly greater, so a tie keeps the page upright.
  const bool turned = landscape.cells() > portrait.cells();
  const Grid grid = turned ? landscape : portrait;

  SheetLayout layout;
  layout.page_width_mm = turned ? page.height_mm : page.width_mm;
  layout.page_height_mm = turned ? page.width_mm : page.height_mm;
  layout.photo_width_mm = pw;
  layout.photo_height_mm = ph;
  // Measured on the page as finally oriented, so turning a narrow paper can bring the ruler back.
  layout.ruler = layout.page_width_mm - 2 * SHEET_MARGIN_MM >= 60;
  layout.ruler_x_mm = 5.0f;
  layout.ruler_y_mm = layout.page_height_mm - 12;

  const std::uint64_t n = std::min(std::max<std::uint64_t>(copies, 1), grid.cells());
  // Happens only when not even one photo fits. Leaving here keeps the divisions by grid.cols and
  // the unsigned "- 1" terms below valid; the caller gets a page without positions.
  if (n == 0) return layout;
  const std::uint64_t used_cols = std::min(n, grid.cols);
  // Rounds up: 7 copies in 3 columns need (7 + 2) / 3 = 3 rows.
  const std::uint64_t used_rows = (n + grid.cols - 1) / grid.cols;
  const float block_w = static_cast<float>(used_cols) * pw + static_cast<float>(used_cols - 1) * SHEET_GAP_MM;
  const float block_h = static_cast<float>(used_rows) * ph + static_cast<float>(used_rows - 1) * SHEET_GAP_MM;
  const float x0 = (layout.page_width_mm - block_w) / 2;
  // Centred in the part of the page above the ruler band, whereas x0 is centred on the full width.
  const float y0 = (layout.page_height_mm - RULER_BAND_MM - block_h) / 2;
  layout.positions.reserve(n);
  // Fills row by row from the top left. A last row that isn't full stays left-aligned: with 3
  // columns, copy 6 lands in row 2, column 0.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto row = static_cast<float>(i / grid.cols);
    const auto col = static_cast<float>(i % grid.cols);
    layout.positions.push_back({x0 + col * (pw + SHEET_GAP_MM), y0 + row * (ph + SHEET_GAP_MM)});
  }
  return layout;
}

RgbImage render_sheet(const SheetLayout& layout, const RgbImage& photo, float dpi, std::string_view caption) {
  RgbImage sheet(mm_to_px(layout.page_width_mm, dpi), mm_to_px(layout.page_height_mm, dpi));
  // One value for all bytes works because white has three equal channels; a tinted background
  // would need a fill per pixel.
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), WHITE.r);

  const std::uint32_t cw = mm_to_px(layout.photo_width_mm, dpi);
  const std::uint32_t ch = mm_to_px(layout.photo_height_mm, dpi);
  RgbImage resampled;
  const RgbImage* copy = &photo;
  // The buffer must hold exactly three bytes per pixel, or the row reads would run past it. An
  // unusable photo still yields a sheet, with empty frames.
  const bool usable =
      photo.width > 0 && photo.height > 0 && photo.pixels.size() == std::size_t{photo.width} * photo.height * 3;
  // A photo already at the target size is used through the pointer without being copied or
  // resampled.
  if (usable && (photo.width != cw || photo.height != ch)) {
    resampled = resize_lanczos3(photo, cw, ch);
    copy = &resampled;
  }
  const std::int64_t t = std::max<std::int64_t>(round_px(dpi / 300), 1);
  for (const Point& position : layout.positions) {
    // Each position is converted from millimetres by itself, so rounding errors don't add up from
    // column to column.
    const std::uint32_t x = mm_to_px(position.x, dpi);
    const std::uint32_t y = mm_to_px(position.y, dpi);
    if (usable) copy_photo(sheet, *copy, x, y);
    const std::int64_t fx = x;
    const std::int64_t fy = y;
    // The four bars lie just outside the photo's cw by ch area, so the frame hides none of its own
    // photo's pixels.
    fill_rect(sheet, fx - t, fy - t, cw + 2 * t, t, FRAME_GREY);
    fill_rect(sheet, fx - t, fy + ch, cw + 2 * t, t, FRAME_GREY);
    fill_rect(sheet, fx - t, fy - t, t, ch + 2 * t, FRAME_GREY);
    fill_rect(sheet, fx + cw, fy - t, t, ch + 2 * t, FRAME_GREY);
  }
  if (layout.ruler) draw_ruler(sheet, layout, dpi, caption);
  return sheet;
}

namespace {

// The sheet around a finished photo at SHEET_DPI, as a file.
std::expected<std::vector<std::uint8_t>, std::string> sheet_file(const RgbImage& photo, const PhotoSpec& spec,
                                                                 PaperSize paper_size, std::uint64_t copies,
                                                                 SheetFormat format, std::string_view caption) {
  const SheetLayout layout = layout_sheet(spec, paper_size, copies);
  RgbImage sheet = render_sheet(layout, photo, SHEET_DPI, caption);
  std::vector<std::uint8_t> jpeg = encode_jpeg(sheet, JPEG_QUALITY);
  // The sheet is a valid image of a paper's size, so no bytes means memory ran out.
  if (jpeg.empty()) return std::unexpected(std::string("out of memory while encoding the sheet JPEG"));
  if (format == SheetFormat::Jpeg) return jpeg;
  // Saved now because the PDF still needs them after the image is emptied.
  const std::uint32_t width = sheet.width;
  const std::uint32_t height = sheet.height;
  sheet = RgbImage();  // the 25 MB image is not needed while the PDF is assembled
  std::string title = "Tavimoro ";
  title += spec.label;
  title += " photos";
  // The page size goes in as millimetres, so the PDF's printed size doesn't depend on rounding to
  // pixels.
  return write_sheet_pdf(jpeg, width, height, layout.page_width_mm, layout.page_height_mm, title);
}

std::expected<std::vector<std::uint8_t>, std::string> export_sheet_on(const RgbImage& source, const PhotoSpec& spec,
                                                                      HeadMarks marks, PaperSize paper_size,
                                                                      std::uint64_t copies, SheetFormat format,
                                                                      std::string_view caption, Workers* workers) {
  // A null pool selects the overload of render_finished that takes no workers.
  auto photo = workers ? render_finished(source, spec, marks, SHEET_DPI, *workers)
                       : render_finished(source, spec, marks, SHEET_DPI);
  if (!photo) return std::unexpected(std::move(photo.error()));
  return sheet_file(photo->image, spec, paper_size, copies, format, caption);
}

// Only std::bad_alloc is turned into an error; other exceptions pass through. The message is built
// after unwinding has released the images of the failed attempt.
std::expected<std::vector<std::uint8_t>, std::string> export_sheet_caught(const RgbImage& source, const PhotoSpec& spec,
                                                                          HeadMarks marks, PaperSize paper_size,
                                                                          std::uint64_t copies, SheetFormat format,
                                                                          std::string_view caption, Workers* workers) {
  try {
    return export_sheet_on(source, spec, marks, paper_size, copies, format, caption, workers);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the print sheet"));
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> export_sheet(const RgbImage& source, const PhotoSpec& spec,
                                                                   HeadMarks marks, PaperSize paper_size,
                                                                   std::uint64_t copies, SheetFormat format,
                                                                   std::string_view caption) {
  return export_sheet_caught(source, spec, marks, paper_size, copies, format, caption, nullptr);
}

std::expected<std::vector<std::uint8_t>, std::string> export_sheet(const RgbImage& source, const PhotoSpec& spec,
                                                                   HeadMarks marks, PaperSize paper_size,
                                                                   std::uint64_t copies, SheetFormat format,
                                                                   std::string_view caption, Workers& workers) {
  return export_sheet_caught(source, spec, marks, paper_size, copies, format, caption, &workers);
}

// Skips the rendering step for a photo that is already finished. The spec should be the one it was
// made for, since it alone sets the cell size, and a photo of different pixel dimensions is
// resampled to that cell.
std::expected<std::vector<std::uint8_t>, std::string> export_sheet(const FinishedPhoto& photo, const PhotoSpec& spec,
                                                                   PaperSize paper_size, std::uint64_t copies,
                                                                   SheetFormat format, std::string_view caption) {
  try {
    return sheet_file(photo.image, spec, paper_size, copies, format, caption);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the print sheet"));
  }
}

}  // namespace tavimoro
