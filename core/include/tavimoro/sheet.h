#pragma once
// The print sheet: copies of the finished photo on one page, each in a thin grey cutting frame, with
// a calibration ruler and a printing hint in the bottom band; exported as JPEG or PDF.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tavimoro/file_names.h"
#include "tavimoro/geom.h"
#include "tavimoro/image.h"
#include "tavimoro/specs.h"
#include "tavimoro/workers.h"

namespace tavimoro {

inline constexpr float SHEET_MARGIN_MM = 4.0f;  // all sides
inline constexpr float SHEET_GAP_MM = 3.0f;     // between copies, both directions
inline constexpr float RULER_BAND_MM = 9.0f;    // at the bottom
inline constexpr float SHEET_DPI = 300.0f;
// The copies asked for until the user picks a number: more than any paper holds, so as many as fit.
inline constexpr std::uint64_t DEFAULT_COPIES = 99;

enum class SheetFormat : std::uint8_t { Jpeg, Pdf };

// Millimetres, origin at the page's top-left corner, y down.
struct SheetLayout {
  std::vector<Point> positions;  // top-left corner of each copy that will be printed, row by row
  bool ruler = false;
  float ruler_x_mm = 5.0f;
  float ruler_y_mm = 0.0f;
  float page_width_mm = 0.0f;  // after turning the page
  float page_height_mm = 0.0f;
  float photo_width_mm = 0.0f;
  float photo_height_mm = 0.0f;
};

// The page turns to landscape only when that holds strictly more copies. A request of 0 counts as 1;
// the result holds at most as many copies as fit, none when nothing fits.
SheetLayout layout_sheet(const PhotoSpec& spec, PaperSize paper, std::uint64_t copies);

// The sheet image at dpi. A photo that is not exactly the copy size is first resampled with a
// Lanczos filter of radius 3.
RgbImage render_sheet(const SheetLayout& layout, const RgbImage& photo, float dpi, std::string_view caption);

// The finished photo at 300 dpi on the laid-out sheet, as a JPEG or a PDF file. The caption is the
// translated printing hint. Fails, with a short English text for the log, only when memory runs out:
// an empty or broken file is never returned. The render runs on the calling thread, or on the given
// threads.
std::expected<std::vector<std::uint8_t>, std::string> export_sheet(const RgbImage& source, const PhotoSpec& spec,
                                                                   HeadMarks marks, PaperSize paper,
                                                                   std::uint64_t copies, SheetFormat format,
                                                                   std::string_view caption);
std::expected<std::vector<std::uint8_t>, std::string> export_sheet(const RgbImage& source, const PhotoSpec& spec,
                                                                   HeadMarks marks, PaperSize paper,
                                                                   std::uint64_t copies, SheetFormat format,
                                                                   std::string_view caption, Workers& workers);
// The same from the finished photo render_finished made for these handles at SHEET_DPI, as the photo
// checks' render is: the sheet is byte for byte the one above, without rendering the photo again.
std::expected<std::vector<std::uint8_t>, std::string> export_sheet(const FinishedPhoto& photo, const PhotoSpec& spec,
                                                                   PaperSize paper, std::uint64_t copies,
                                                                   SheetFormat format, std::string_view caption);

}  // namespace tavimoro
