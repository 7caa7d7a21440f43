#pragma once
// The sheet PDF: one page of the paper's size with the sheet JPEG stretched over all of it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavimoro {

// Keeps the printable ASCII characters except "(", ")" and "\", so the title needs no escaping
// inside a PDF string; everything else, any non-ASCII character included, is dropped.
std::string pdf_title(std::string_view title);

// The JPEG is embedded unchanged. The page is width_mm x height_mm (already turned for landscape);
// the title is filtered with pdf_title. Cannot fail.
std::vector<std::uint8_t> write_sheet_pdf(std::span<const std::uint8_t> jpeg, std::uint32_t width_px,
                                          std::uint32_t height_px, float page_width_mm, float page_height_mm,
                                          std::string_view title);

}  // namespace tavimoro
