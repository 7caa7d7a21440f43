/*
 * Checks a printed sheet of photos in two stages: layout_sheet chooses the page orientation and
 * the copy positions in millimetres, then render_sheet paints the copies, cutting frames, ruler
 * and caption at a given resolution. The tests turn millimetres into pixel coordinates with
 * mm_to_px, the helper that links the two stages, and then read the pixels found there. The source
 * pictures are synthetic, so expected colours are known exactly and most comparisons need no
 * tolerance. The last test goes through export_sheet and compares finished JPEG and PDF files byte
 * by byte.
 */
#include "tavimoro/sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavimoro/text.h"
#include "test_images.h"

namespace tavimoro {
namespace {

// The lookup result is dereferenced without a check, so pass only ids that spec_by_id knows.
const PhotoSpec& spec(std::string_view id) { return *spec_by_id(id); }

// Must equal the colour that render_sheet uses for ruler and caption: ink_runs matches it exactly,
// and the caption test draws its expected text with it.
constexpr RgbColour INK{70, 70, 80};
constexpr std::string_view ENGLISH_CAPTION = "Print at 100% (Actual size). The top line must measure exactly 1 inch.";

// Every pixel different from its neighbours, so a shifted or cropped copy shows.
RgbImage gradient(std::uint32_t w, std::uint32_t h) {
  // Red and green wrap after 256 pixels, but blue repeats after 50, so column 256 still differs
  // from column 0: (0, 0, 106) against (0, 0, 100) in row 0. Blue stays within 100 to 149, so no
  // photo pixel can pass for ink, frame grey or white paper.
  RgbImage image(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(100 + (x + y) % 50);
    }
  }
  return image;
}

// Fills the buffer as one run of three-byte pixels without going through row(), so its size has to
// be a multiple of three.
RgbImage uniform(std::uint32_t w, std::uint32_t h, RgbColour c) {
  RgbImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = c.r;
    image.pixels[i + 1] = c.g;
    image.pixels[i + 2] = c.b;
  }
  return image;
}

// An exact match with no tolerance for blending. Nothing checks the coordinates here; the caller
// keeps x and y inside the image.
bool pixel_is(const RgbImage& image, std::uint32_t x, std::uint32_t y, RgbColour c) {
  const std::uint8_t* p = image.row(y) + std::size_t{x} * 3;
  return p[0] == c.r && p[1] == c.g && p[2] == c.b;
}

// Runs of ink in one row between x = 0 and x = end, as (first column, length).
std::vector<std::pair<std::uint32_t, std::uint32_t>> ink_runs(const RgbImage& image, std::uint32_t y,
                                                              std::uint32_t end) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (std::uint32_t x = 0; x < end; ++x) {
    if (!pixel_is(image, x, y, INK)) continue;
    // A run ends where first + length points, so it grows only if x is exactly that column. Ink at
    // 59, 60 and 357 gives {59, 2} and {357, 1}.
    if (!runs.empty() && runs.back().first + runs.back().second == x) {
      ++runs.back().second;
    } else {
      runs.push_back({x, 1});
    }
  }
  return runs;
}

TEST(LayoutSheet, FitsTheExamplePapersAndPhotoSizes) {
  struct Case {
    std::string_view spec;
    PaperSize paper;
    bool landscape;
    std::size_t cols, rows;
  };
  const Case cases[] = {
      {"us-passport", PaperSize::Photo4x6, false, 1, 2},  // a tie with landscape stays portrait
      {"us-passport", PaperSize::Photo5x7, false, 2, 3},
      {"us-passport", PaperSize::Letter, true, 5, 3},
      {"us-passport", PaperSize::A4, false, 3, 5},
      {"uk-passport", PaperSize::Photo4x6, false, 2, 2},
      {"uk-passport", PaperSize::Photo10x15, false, 2, 2},
      {"uk-passport", PaperSize::Photo5x7, false, 3, 3},
      {"uk-passport", PaperSize::Letter, true, 7, 4},
      {"uk-passport", PaperSize::A4, true, 7, 4},
      {"ca-passport", PaperSize::Photo4x6, true, 2, 1},
      {"cn-visa", PaperSize::Letter, false, 5, 5},
      {"cn-visa", PaperSize::A4, false, 5, 5},
  };
  // Asking for 99 copies exceeds the largest grid in the table, 7 × 4 = 28, so each layout is
  // filled to capacity. Columns and rows are then counted as distinct x and y values, which works
  // because copies in one column share exactly the same float.
  for (const Case& c : cases) {
    const SheetLayout layout = layout_sheet(spec(c.spec), c.paper, 99);
    const Paper& page = paper(c.paper);
    const std::string what = std::string(c.spec) + " on " + std::string(page.label);
    EXPECT_EQ(layout.page_width_mm, c.landscape ? page.height_mm : page.width_mm) << what;
    EXPECT_EQ(layout.page_height_mm, c.landscape ? page.width_mm : page.height_mm) << what;
    EXPECT_EQ(layout.photo_width_mm, spec(c.spec).width_mm) << what;
    std::set<float> xs, ys;
    for (const Point& p : layout.positions) xs.insert(p.x), ys.insert(p.y);
    EXPECT_EQ(layout.positions.size(), c.cols * c.rows) << what;
    EXPECT_EQ(xs.size(), c.cols) << what;
    EXPECT_EQ(ys.size(), c.rows) << what;
    EXPECT_TRUE(layout.ruler) << what;
    EXPECT_EQ(layout.ruler_x_mm, 5.0f);
    EXPECT_EQ(layout.ruler_y_mm, layout.page_height_mm - 12) << what;
  }
  const SheetLayout small = layout_sheet(spec("us-passport"), PaperSize::Photo4x6, 99);
  // Two copies with the 3 mm gap are 2 × 50.8 + 3 = 104.6 mm high. With 9 mm kept back for the
  // ruler, (152.4 - 9 - 104.6) / 2 = 19.4 mm remains above them, and the next copy starts 50.8 + 3
  // = 53.8 mm lower.
  EXPECT_FLOAT_EQ(small.positions[0].x, 25.4f);
  EXPECT_FLOAT_EQ(small.positions[0].y, 19.4f);
  EXPECT_FLOAT_EQ(small.positions[1].y, 19.4f + 53.8f);
}

TEST(LayoutSheet, RequestedCopiesAreClampedToOneAndToTheCapacity) {
  const PhotoSpec& us = spec("us-passport");
  // Zero is raised to one copy, and 999 is cut to the 5 × 3 grid of landscape Letter.
  EXPECT_EQ(layout_sheet(us, PaperSize::Letter, 0).positions.size(), 1u);
  EXPECT_EQ(layout_sheet(us, PaperSize::Letter, 999).positions.size(), 15u);
  EXPECT_EQ(layout_sheet(us, PaperSize::Letter, 7).positions.size(), 7u);
  // A single copy is centred on the page above the ruler band.
  const SheetLayout one = layout_sheet(us, PaperSize::Photo5x7, 1);
  EXPECT_FLOAT_EQ(one.positions[0].x, (127.0f - 50.8f) / 2);
  EXPECT_FLOAT_EQ(one.positions[0].y, (177.8f - 9 - 50.8f) / 2);

  // A changed copy of the spec that fits neither way round: 120 mm is wider than the 101.6 mm
  // portrait page, and 160 mm is wider than the 152.4 mm landscape page. The minimum of one copy
  // does not apply then; the layout has no positions but keeps its ruler.
  PhotoSpec huge = us;
  huge.width_mm = 120;
  huge.height_mm = 160;
  const SheetLayout none = layout_sheet(huge, PaperSize::Photo4x6, 5);
  EXPECT_TRUE(none.positions.empty());
  EXPECT_TRUE(none.ruler);
}

TEST(LayoutSheet, ShortLastRowIsLeftAlignedInABlockCentredOnTheUsedColumns) {
  const PhotoSpec& us = spec("us-passport");
  const SheetLayout full = layout_sheet(us, PaperSize::Photo5x7, 6);
  const SheetLayout five = layout_sheet(us, PaperSize::Photo5x7, 5);
  ASSERT_EQ(full.positions.size(), 6u);
  ASSERT_EQ(five.positions.size(), 5u);
  // Five copies still take two columns and three rows, so the block has the size of the full one
  // and the first five places must not move. Index 4 opens the third row, hence the same x as
  // index 0.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(five.positions[i].x, full.positions[i].x) << i;
    EXPECT_EQ(five.positions[i].y, full.positions[i].y) << i;
  }
  EXPECT_EQ(five.positions[4].x, five.positions[0].x);
  // Two copies of a one-row block: centred as a block of two columns, not of the grid's three.
  const SheetLayout two = layout_sheet(us, PaperSize::Letter, 2);
  // The block is 2 × 50.8 + 3 = 104.6 mm wide, so it starts at (279.4 - 104.6) / 2 = 87.4 mm.
  EXPECT_FLOAT_EQ(two.positions[0].x, (279.4f - (2 * 50.8f + 3)) / 2);
  EXPECT_FLOAT_EQ(two.positions[0].y, (215.9f - 9 - 50.8f) / 2);
}

TEST(RenderSheet, CuttingFramesLieJustOutsideEachCopy) {
  for (const float dpi : {300.0f, 600.0f}) {
    const SheetLayout layout = layout_sheet(spec("us-passport"), PaperSize::Photo4x6, 2);
    const std::uint32_t side = mm_to_px(50.8f, dpi);
    // The photo already has the pixel size of a copy, 600 at 300 dpi and 1200 at 600, so its rows
    // must arrive on the sheet byte for byte.
    const RgbImage photo = gradient(side, side);
    const RgbImage sheet = render_sheet(layout, photo, dpi, "");
    ASSERT_EQ(sheet.width, mm_to_px(101.6f, dpi));
    ASSERT_EQ(sheet.height, mm_to_px(152.4f, dpi));
    // Expected frame thickness in pixels; it doubles with the resolution, so the printed line
    // keeps its width.
    const std::uint32_t t = dpi == 300 ? 1 : 2;
    const RgbColour grey{190, 190, 190};
    for (const Point& position : layout.positions) {
      const std::uint32_t x = mm_to_px(position.x, dpi);
      const std::uint32_t y = mm_to_px(position.y, dpi);
      for (std::uint32_t r = 0; r < side; ++r)
        ASSERT_TRUE(std::equal(photo.row(r), photo.row(r) + side * 3, sheet.row(y + r) + x * 3)) << "row " << r;
      // Walks all four sides at once, from t pixels before the copy to t pixels after it, so the
      // corners are covered too. k counts outwards from the photo's edge, which shows that the
      // frame hides none of the photo.
      for (std::uint32_t i = 0; i < side + 2 * t; ++i) {
        for (std::uint32_t k = 1; k <= t; ++k) {
          EXPECT_TRUE(pixel_is(sheet, x - t + i, y - k, grey));
          EXPECT_TRUE(pixel_is(sheet, x - t + i, y + side - 1 + k, grey));
          EXPECT_TRUE(pixel_is(sheet, x - k, y - t + i, grey));
          EXPECT_TRUE(pixel_is(sheet, x + side - 1 + k, y - t + i, grey));
        }
      }
      // One pixel beyond the frame the paper is white again, so the line is no thicker than t.
      EXPECT_TRUE(pixel_is(sheet, x - t - 1, y, {255, 255, 255}));
      EXPECT_TRUE(pixel_is(sheet, x, y - t - 1, {255, 255, 255}));
    }
  }
}

TEST(RenderSheet, RulerTicksMeasureOneInchAndTwentyFiveMillimetres) {
  // rx 59, k 19, line width 2; the labels start right of x = 383, so the bars are alone left of it.
  for (const Paper& page : all_papers()) {
    const SheetLayout layout = layout_sheet(spec("us-passport"), page.size, 1);
    const RgbImage sheet = render_sheet(layout, gradient(600, 600), 300, ENGLISH_CAPTION);
    const std::uint32_t ry = mm_to_px(layout.page_height_mm - 12, 300);
    using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const std::string what(page.label);
    // At 300 dpi an inch is 300 pixels: the ticks span 59 to 358, so the last one, two pixels
    // wide, starts at 59 + 300 - 2 = 357. For 25 mm the length is 25 / 25.4 × 300 = 295.3, rounded
    // to 295, and the last tick starts at 352.
    EXPECT_EQ(ink_runs(sheet, ry, 383), (Runs{{59, 2}, {357, 2}})) << what;
    EXPECT_EQ(ink_runs(sheet, ry + 19, 383), (Runs{{59, 300}})) << what;
    EXPECT_EQ(ink_runs(sheet, ry + 37, 383), (Runs{{59, 2}, {357, 2}})) << what;
    EXPECT_EQ(ink_runs(sheet, ry + 38, 383), Runs{}) << what;
    EXPECT_EQ(ink_runs(sheet, ry + 57, 383), (Runs{{59, 2}, {352, 2}})) << what;
    // The end ticks begin at ry + 57, while the 5 mm ticks between them show up only in lower rows
    // such as this one. They stand 59 pixels apart, as 5 mm is 59.06 pixels.
    EXPECT_EQ(ink_runs(sheet, ry + 57 + 9, 383), (Runs{{59, 2}, {118, 2}, {177, 2}, {236, 2}, {295, 2}, {352, 2}}))
        << what;
    EXPECT_EQ(ink_runs(sheet, ry + 76, 383), (Runs{{59, 295}})) << what;
    EXPECT_EQ(ink_runs(sheet, ry + 95, 383), Runs{}) << what;
  }
}

TEST(RenderSheet, CaptionShrinksUntilItFitsOrReachesTheSmallestSize) {
  struct Case {
    PaperSize paper;
    std::string caption;
    int steps;  // times the size of 28 px is multiplied by 0.92
  };
  std::string long_caption;
  for (int i = 0; i < 4; ++i) long_caption += ENGLISH_CAPTION;
  const Case cases[] = {
      {PaperSize::Photo4x6, std::string(ENGLISH_CAPTION), 2},    // 617 px available: 23.70
      {PaperSize::Photo10x15, std::string(ENGLISH_CAPTION), 3},  // 598 px: 21.80
      {PaperSize::Photo5x7, std::string(ENGLISH_CAPTION), 0},    // 917 px: 28
      {PaperSize::Photo4x6, long_caption, 6},                    // 16.98 although it does not fit
  };
  for (const Case& c : cases) {
    const SheetLayout layout = layout_sheet(spec("us-passport"), c.paper, 1);
    const RgbImage sheet = render_sheet(layout, gradient(600, 600), 300, c.caption);
    const std::uint32_t ry = mm_to_px(layout.page_height_mm - 12, 300);
    float size = 28;
    // Two steps give 28, 25.76, 23.70.
    for (int i = 0; i < c.steps; ++i) size *= 0.92f;
    RgbImage expected = uniform(sheet.width, sheet.height, {255, 255, 255});
    // The expected caption is drawn by draw_text itself on a blank sheet, so the comparison tests
    // size, place and colour, not the shape of the letters.
    draw_text(expected, 524, static_cast<float>(ry), size, c.caption, INK);
    bool same = true;
    bool inked = false;
    for (std::uint32_t y = ry; y < ry + 40; ++y) {
      for (std::uint32_t x = 524; x < sheet.width; ++x) {
        const std::uint8_t* a = sheet.row(y) + x * 3;
        const std::uint8_t* b = expected.row(y) + x * 3;
        same = same && std::equal(a, a + 3, b);
        // Without this, two blank strips would count as a match.
        inked = inked || a[0] != 255;
      }
    }
    EXPECT_TRUE(same) << paper(c.paper).label << " after " << c.steps << " steps";
    EXPECT_TRUE(inked);
  }
}

TEST(RenderSheet, PhotoOfAnotherSizeIsResampledToTheCopySize) {
  const SheetLayout layout = layout_sheet(spec("us-passport"), PaperSize::Photo4x6, 1);
  const std::uint32_t x = mm_to_px(layout.positions[0].x, 300);
  const std::uint32_t y = mm_to_px(layout.positions[0].y, 300);
  // One pixel enlarged 600 times, 150 enlarged four times and 1800 reduced to a third. A flat
  // colour must come through unchanged, including at the borders.
  for (const std::uint32_t side : {1u, 150u, 1800u}) {
    const RgbImage sheet = render_sheet(layout, uniform(side, side, {12, 200, 56}), 300, "");
    for (std::uint32_t r = 0; r < 600; r += 7)
      for (std::uint32_t c = 0; c < 600; c += 7) ASSERT_TRUE(pixel_is(sheet, x + c, y + r, {12, 200, 56})) << side;
    EXPECT_TRUE(pixel_is(sheet, x + 600, y, {190, 190, 190}));
  }
  // Black left half, white right half: the far parts keep their values, the edge is blended.
  RgbImage halves = uniform(100, 100, {0, 0, 0});
  // Offsets are in bytes: 150 is column 50 and 300 is the end of the 100-pixel row. Scaled six
  // times, the edge falls at column 300 of the copy.
  for (std::uint32_t r = 0; r < 100; ++r) std::fill(halves.row(r) + 150, halves.row(r) + 300, 255);
  const RgbImage sheet = render_sheet(layout, halves, 300, "");
  EXPECT_TRUE(pixel_is(sheet, x + 200, y + 300, {0, 0, 0}));
  EXPECT_TRUE(pixel_is(sheet, x + 400, y + 300, {255, 255, 255}));
  const std::uint8_t middle = sheet.row(y + 300)[(x + 300) * 3];
  EXPECT_GT(middle, 30);
  EXPECT_LT(middle, 225);
}

// Zero, negative and NaN resolutions all end in a sheet of 1 × 1 pixel. At 30 dpi the size is
// still real, 4 × 30 by 6 × 30, and an empty photo must be accepted there.
TEST(RenderSheet, UnusableResolutionsGiveATinySheetInsteadOfAFault) {
  const SheetLayout layout = layout_sheet(spec("us-passport"), PaperSize::Photo4x6, 2);
  for (const float dpi : {0.0f, -300.0f, std::nanf("")}) {
    const RgbImage sheet = render_sheet(layout, gradient(600, 600), dpi, ENGLISH_CAPTION);
    EXPECT_EQ(sheet.width, 1u);
    EXPECT_EQ(sheet.height, 1u);
  }
  const RgbImage coarse = render_sheet(layout, RgbImage(), 30, ENGLISH_CAPTION);
  EXPECT_EQ(coarse.width, 120u);
  EXPECT_EQ(coarse.height, 180u);
}

}  // namespace
}  // namespace tavimoro

namespace tavimoro {
namespace {

// The sheet from the checks' 300 dpi render is the sheet export_sheet renders for itself.
TEST(ExportSheet, FromTheFinishedPhotoIsTheSameFile) {
  // The finished photo is rendered once and reused for both formats. It has to be made at
  // SHEET_DPI with the same spec and marks, or the files would differ. An export that fails makes
  // value() throw, which fails the test.
  const RgbImage source = noise_image(1200, 1500, 5);
  const HeadMarks marks{{610, 300}, {590, 1100}};
  for (const std::string_view id : {"us-passport", "eu-schengen"}) {
    const PhotoSpec& spec = *spec_by_id(id);
    const FinishedPhoto finished = render_finished(source, spec, marks, SHEET_DPI).value();
    for (const SheetFormat format : {SheetFormat::Jpeg, SheetFormat::Pdf}) {
      EXPECT_EQ(export_sheet(finished, spec, PaperSize::A4, 6, format, "hint").value(),
                export_sheet(source, spec, marks, PaperSize::A4, 6, format, "hint").value())
          << id;
    }
  }
}

}  // namespace
}  // namespace tavimoro
