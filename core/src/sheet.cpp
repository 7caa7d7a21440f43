#include "tavimoro/sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "tavimoro/jpeg.h"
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
  std::uint64_t cells() const { return cols * rows; }
};

std::uint64_t whole_count(float value) {
  const float floored = std::floor(value);
  if (!(floored > 0)) return 0;  // negative or NaN
  return floored >= 1e9f ? 1'000'000'000u : static_cast<std::uint64_t>(floored);
}

Grid fit(float page_w, float page_h, float pw, float ph) {
  return {whole_count((page_w - 2 * SHEET_MARGIN_MM + SHEET_GAP_MM) / (pw + SHEET_GAP_MM)),
          whole_count((page_h - 2 * SHEET_MARGIN_MM - RULER_BAND_MM + SHEET_GAP_MM) / (ph + SHEET_GAP_MM))};
}

// ---- drawing ----

// Nearest integer, halves away from zero; saturated so that no dpi makes the conversion undefined.
std::int64_t round_px(float value) {
  constexpr float LIMIT = 1e9f;
  if (!(value > -LIMIT)) return -static_cast<std::int64_t>(LIMIT);  // NaN too
  if (value >= LIMIT) return static_cast<std::int64_t>(LIMIT);
  return static_cast<std::int64_t>(std::round(value));
}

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
  if (x >= sheet.width || y >= sheet.height) return;
  const std::size_t cols = std::min<std::size_t>(photo.width, sheet.width - x);
  const std::uint32_t rows = std::min<std::uint32_t>(photo.height, sheet.height - y);
  for (std::uint32_t r = 0; r < rows; ++r) std::copy_n(photo.row(r), cols * 3, sheet.row(y + r) + std::size_t{x} * 3);
}

void draw_ruler(RgbImage& sheet, const SheetLayout& layout, float dpi, std::string_view caption) {
  const std::int64_t rx = mm_to_px(layout.ruler_x_mm, dpi);
  const std::int64_t ry = mm_to_px(layout.ruler_y_mm, dpi);
  const std::int64_t lw = std::max<std::int64_t>(round_px(2 * dpi / 300), 1);
  const std::int64_t inch = std::max<std::int64_t>(round_px(dpi), 0);
  const std::int64_t mm25 = mm_to_px(25, dpi);
  const std::int64_t k = mm_to_px(1.6f, dpi);

  // End ticks lie inside each bar, so their outer edges are exactly one bar length apart.
  fill_rect(sheet, rx, ry + k, inch, lw, RULER_GREY);
  fill_rect(sheet, rx, ry, lw, 2 * k, RULER_GREY);
  fill_rect(sheet, rx + inch - lw, ry, lw, 2 * k, RULER_GREY);

  fill_rect(sheet, rx, ry + 4 * k, mm25, lw, RULER_GREY);
  fill_rect(sheet, rx, ry + 3 * k, lw, 2 * k, RULER_GREY);
  fill_rect(sheet, rx + mm25 - lw, ry + 3 * k, lw, 2 * k, RULER_GREY);
  for (const float mm : {5.0f, 10.0f, 15.0f, 20.0f})
    fill_rect(sheet, rx + mm_to_px(mm, dpi), ry + 3 * k + k / 2, lw, k, RULER_GREY);

  const auto size = static_cast<float>(mm_to_px(2.4f, dpi));
  const std::int64_t label_x = rx + inch + mm_to_px(2, dpi);
  draw_text(sheet, static_cast<float>(label_x), static_cast<float>(ry), size, "1 in", RULER_GREY);
  draw_text(sheet, static_cast<float>(label_x), static_cast<float>(ry + 3 * k), size, "25 mm", RULER_GREY);

  const std::int64_t cx = rx + inch + mm_to_px(14, dpi);
  const auto available = static_cast<float>(std::int64_t{sheet.width} - cx - rx);
  const auto smallest = static_cast<float>(mm_to_px(1.5f, dpi));
  float caption_size = size;
  while (caption_size > smallest && text_width(caption, caption_size) > available) caption_size *= 0.92f;
  draw_text(sheet, static_cast<float>(cx), static_cast<float>(ry), caption_size, caption, RULER_GREY);
}

// ---- file names ----

struct Range {
  char32_t first;
  char32_t last;
};

// Letters (general categories L*) and decimal digits (Nd) of the scripts names are commonly written
// in, outside ASCII. Marks, other numbers and punctuation are not in it.
constexpr Range LETTERS_AND_DIGITS[] = {
    {0x00AA, 0x00AA},   {0x00B5, 0x00B5},   {0x00BA, 0x00BA},   {0x00C0, 0x00D6},   {0x00D8, 0x00F6},
    {0x00F8, 0x02C1},   {0x02C6, 0x02D1},   {0x02E0, 0x02E4},   {0x02EC, 0x02EC},   {0x02EE, 0x02EE},
    {0x0370, 0x0374},   {0x0376, 0x0377},   {0x037A, 0x037D},   {0x037F, 0x037F},   {0x0386, 0x0386},
    {0x0388, 0x038A},   {0x038C, 0x038C},   {0x038E, 0x03A1},   {0x03A3, 0x03F5},   {0x03F7, 0x0481},
    {0x048A, 0x052F},   {0x0531, 0x0556},   {0x0559, 0x0559},   {0x0560, 0x0588},   {0x05D0, 0x05EA},
    {0x05EF, 0x05F2},   {0x0620, 0x064A},   {0x0660, 0x0669},   {0x066E, 0x066F},   {0x0671, 0x06D3},
    {0x06D5, 0x06D5},   {0x06E5, 0x06E6},   {0x06EE, 0x06FC},   {0x06FF, 0x06FF},   {0x0750, 0x077F},
    {0x08A0, 0x08C9},   {0x0904, 0x0939},   {0x093D, 0x093D},   {0x0950, 0x0950},   {0x0958, 0x0961},
    {0x0966, 0x096F},   {0x0971, 0x0980},   {0x0E01, 0x0E30},   {0x0E32, 0x0E33},   {0x0E40, 0x0E46},
    {0x0E50, 0x0E59},   {0x10A0, 0x10C5},   {0x10C7, 0x10C7},   {0x10CD, 0x10CD},   {0x10D0, 0x10FA},
    {0x10FC, 0x11FF},   {0x1E00, 0x1F15},   {0x1F18, 0x1F1D},   {0x1F20, 0x1F45},   {0x1F48, 0x1F4D},
    {0x1F50, 0x1F57},   {0x1F59, 0x1F59},   {0x1F5B, 0x1F5B},   {0x1F5D, 0x1F5D},   {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4},   {0x1FB6, 0x1FBC},   {0x1FBE, 0x1FBE},   {0x1FC2, 0x1FC4},   {0x1FC6, 0x1FCC},
    {0x1FD0, 0x1FD3},   {0x1FD6, 0x1FDB},   {0x1FE0, 0x1FEC},   {0x1FF2, 0x1FF4},   {0x1FF6, 0x1FFC},
    {0x3005, 0x3006},   {0x3031, 0x3035},   {0x303B, 0x303C},   {0x3041, 0x3096},   {0x309D, 0x309F},
    {0x30A1, 0x30FA},   {0x30FC, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},   {0x31A0, 0x31BF},
    {0x31F0, 0x31FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA960, 0xA97C},   {0xAC00, 0xD7A3},
    {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},   {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},   {0xFF10, 0xFF19},
    {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},   {0xFF66, 0xFFBE},   {0xFFC2, 0xFFC7},   {0xFFCA, 0xFFCF},
    {0xFFD2, 0xFFD7},   {0xFFDA, 0xFFDC},   {0x20000, 0x2A6DF}, {0x2A700, 0x2B739}, {0x2B740, 0x2B81D},
    {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x30000, 0x3134A},
};

static_assert(std::is_sorted(std::begin(LETTERS_AND_DIGITS), std::end(LETTERS_AND_DIGITS),
                             [](const Range& a, const Range& b) { return a.last < b.first; }));

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto* end = std::end(LETTERS_AND_DIGITS);
  const auto* range = std::lower_bound(std::begin(LETTERS_AND_DIGITS), end, c,
                                       [](const Range& r, char32_t value) { return r.last < value; });
  return range != end && range->first <= c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

SheetLayout layout_sheet(const PhotoSpec& spec, PaperSize paper_size, std::uint64_t copies) {
  const Paper& page = paper(paper_size);
  const float pw = spec.width_mm;
  const float ph = spec.height_mm;
  const Grid portrait = fit(page.width_mm, page.height_mm, pw, ph);
  const Grid landscape = fit(page.height_mm, page.width_mm, pw, ph);
  const bool turned = landscape.cells() > portrait.cells();
  const Grid grid = turned ? landscape : portrait;

  SheetLayout layout;
  layout.page_width_mm = turned ? page.height_mm : page.width_mm;
  layout.page_height_mm = turned ? page.width_mm : page.height_mm;
  layout.photo_width_mm = pw;
  layout.photo_height_mm = ph;
  layout.ruler = layout.page_width_mm - 2 * SHEET_MARGIN_MM >= 60;
  layout.ruler_x_mm = 5.0f;
  layout.ruler_y_mm = layout.page_height_mm - 12;

  const std::uint64_t n = std::min(std::max<std::uint64_t>(copies, 1), grid.cells());
  if (n == 0) return layout;
  const std::uint64_t used_cols = std::min(n, grid.cols);
  const std::uint64_t used_rows = (n + grid.cols - 1) / grid.cols;
  const float block_w = static_cast<float>(used_cols) * pw + static_cast<float>(used_cols - 1) * SHEET_GAP_MM;
  const float block_h = static_cast<float>(used_rows) * ph + static_cast<float>(used_rows - 1) * SHEET_GAP_MM;
  const float x0 = (layout.page_width_mm - block_w) / 2;
  const float y0 = (layout.page_height_mm - RULER_BAND_MM - block_h) / 2;
  layout.positions.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto row = static_cast<float>(i / grid.cols);
    const auto col = static_cast<float>(i % grid.cols);
    layout.positions.push_back({x0 + col * (pw + SHEET_GAP_MM), y0 + row * (ph + SHEET_GAP_MM)});
  }
  return layout;
}

RgbImage render_sheet(const SheetLayout& layout, const RgbImage& photo, float dpi, std::string_view caption) {
  RgbImage sheet(mm_to_px(layout.page_width_mm, dpi), mm_to_px(layout.page_height_mm, dpi));
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), WHITE.r);

  const std::uint32_t cw = mm_to_px(layout.photo_width_mm, dpi);
  const std::uint32_t ch = mm_to_px(layout.photo_height_mm, dpi);
  RgbImage resampled;
  const RgbImage* copy = &photo;
  const bool usable = photo.width > 0 && photo.height > 0 &&
                      photo.pixels.size() == std::size_t{photo.width} * photo.height * 3;
  if (usable && (photo.width != cw || photo.height != ch)) {
    resampled = resize_lanczos3(photo, cw, ch);
    copy = &resampled;
  }
  const std::int64_t t = std::max<std::int64_t>(round_px(dpi / 300), 1);
  for (const Point& position : layout.positions) {
    const std::uint32_t x = mm_to_px(position.x, dpi);
    const std::uint32_t y = mm_to_px(position.y, dpi);
    if (usable) copy_photo(sheet, *copy, x, y);
    const std::int64_t fx = x;
    const std::int64_t fy = y;
    fill_rect(sheet, fx - t, fy - t, cw + 2 * t, t, FRAME_GREY);
    fill_rect(sheet, fx - t, fy + ch, cw + 2 * t, t, FRAME_GREY);
    fill_rect(sheet, fx - t, fy - t, t, ch + 2 * t, FRAME_GREY);
    fill_rect(sheet, fx + cw, fy - t, t, ch + 2 * t, FRAME_GREY);
  }
  if (layout.ruler) draw_ruler(sheet, layout, dpi, caption);
  return sheet;
}

std::vector<std::uint8_t> export_sheet(const RgbImage& source, const PhotoSpec& spec, HeadMarks marks,
                                       PaperSize paper_size, std::uint64_t copies, SheetFormat format,
                                       std::string_view caption) {
  const SheetLayout layout = layout_sheet(spec, paper_size, copies);
  RgbImage sheet;
  {
    const FinishedPhoto photo = render_finished(source, spec, marks, SHEET_DPI);
    sheet = render_sheet(layout, photo.image, SHEET_DPI, caption);
  }
  std::vector<std::uint8_t> jpeg = encode_jpeg(sheet, JPEG_QUALITY);
  if (format == SheetFormat::Jpeg) return jpeg;
  const std::uint32_t width = sheet.width;
  const std::uint32_t height = sheet.height;
  sheet = RgbImage();  // the 25 MB image is not needed while the PDF is assembled
  std::string title = "Tavimoro ";
  title += spec.label;
  title += " photos";
  return write_sheet_pdf(jpeg, width, height, layout.page_width_mm, layout.page_height_mm, title);
}

std::string default_base_name(std::string_view stem, const PhotoSpec& spec) {
  constexpr std::size_t MAX_KEPT = 40;
  std::string kept;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < stem.size() && count < MAX_KEPT;) {
    const char32_t c = next_code_point(stem, pos);
    if (c == '-' || c == '_' || is_letter_or_digit(c)) {
      append_utf8(kept, c);
      ++count;
    }
  }
  if (kept.empty()) return std::string(spec.id);
  kept += '-';
  kept += spec.id;
  return kept;
}

std::string sheet_paper_name(PaperSize paper_size) {
  std::string_view label = paper(paper_size).label;
  std::string name;
  constexpr std::string_view TIMES = " × ";
  for (std::size_t i = 0; i < label.size();) {
    if (label.substr(i).starts_with(TIMES)) {
      name += 'x';
      i += TIMES.size();
    } else {
      if (label[i] != ' ') name += label[i];
      ++i;
    }
  }
  return name;
}

}  // namespace tavimoro
