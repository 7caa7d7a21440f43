/*
 * Builds a one-page PDF in memory around a finished JPEG, which is stretched over the whole page.
 * The text before the image holds objects 1 to 4, the JPEG bytes follow unchanged as the stream of
 * object 4, and the text after them holds objects 5 and 6, the cross-reference table and the
 * trailer. Offsets are noted while the text grows, so the three pieces must be joined in that
 * order with nothing between them.
 */
#include "tavimoro/pdf.h"
#include "tavimoro/specs.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace tavimoro {
namespace {

constexpr float POINTS_PER_INCH = 72.0f;

// std::to_chars, never printf: a locale with a decimal comma must not reach the file.
std::string points(float mm) {
  // An A4 width of 210 mm becomes 210 / 25.4 * 72, written as 595.276.
  const float value = mm / MM_PER_INCH * POINTS_PER_INCH;
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
  return std::string(buffer.data(), result.ptr);
}

std::string decimal(std::uint64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string xref_entry(std::size_t offset) {
  std::string digits = decimal(offset);
  // Each entry must be exactly 20 bytes, since readers find an entry by multiplying its number.
  // Offset 15 becomes ten digits, 0000000015, then the fixed rest.
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits + " 00000 n \n";
}

void begin_object(std::string& text, std::size_t base, int number, std::array<std::size_t, 7>& offsets) {
  // Taken before the header is appended, so it points at the object's number. The base is the file
  // position where this text will start.
  offsets[static_cast<std::size_t>(number)] = base + text.size();
  text += decimal(static_cast<std::uint64_t>(number)) + " 0 obj\n";
}

}  // namespace

std::string pdf_title(std::string_view title) {
  std::string kept;
  for (const char c : title) {
    // Parentheses and backslashes would end or escape the PDF string. Bytes outside printable
    // ASCII go too, so an accented UTF-8 letter vanishes whole.
    if (c >= 0x20 && c <= 0x7E && c != '(' && c != ')' && c != '\\') kept += c;
  }
  return kept;
}

std::vector<std::uint8_t> write_sheet_pdf(std::span<const std::uint8_t> jpeg, std::uint32_t width_px,
                                          std::uint32_t height_px, float page_width_mm, float page_height_mm,
                                          std::string_view title) {
  const std::string w = points(page_width_mm);
  const std::string h = points(page_height_mm);
  std::array<std::size_t, 7> offsets{};

  // The 4 binary bytes of the comment tell transfer tools that the file is not text.
  std::string head = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  begin_object(head, 0, 1, offsets);
  head += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin_object(head, 0, 2, offsets);
  head += "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  begin_object(head, 0, 3, offsets);
  head += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
          "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n";
  begin_object(head, 0, 4, offsets);
  head += "<< /Type /XObject /Subtype /Image /Width " + decimal(width_px) + " /Height " + decimal(height_px) +
          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " + decimal(jpeg.size()) +
          " >>\nstream\n";

  const std::size_t tail_base = head.size() + jpeg.size();
  // The line break before endstream is not counted in the image's /Length.
  std::string tail = "\nendstream\nendobj\n";
  // PDF draws an image into a unit square; this matrix scales it to the page size.
  const std::string content = "q\n" + w + " 0 0 " + h + " 0 0 cm\n/Im0 Do\nQ\n";
  begin_object(tail, tail_base, 5, offsets);
  tail += "<< /Length " + decimal(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n";
  begin_object(tail, tail_base, 6, offsets);
  tail += "<< /Title (" + pdf_title(title) + ") /Producer (Tavimoro by Brennwick LLC) >>\nendobj\n";
  const std::size_t xref = tail_base + tail.size();
  // Seven entries, 0 to 6; entry 0 is the required head of the free list.
  tail += "xref\n0 7\n0000000000 65535 f \n";
  for (std::size_t i = 1; i <= 6; ++i) tail += xref_entry(offsets[i]);
  tail += "trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + decimal(xref) + "\n%%EOF\n";

  std::vector<std::uint8_t> pdf;
  pdf.reserve(head.size() + jpeg.size() + tail.size());
  pdf.insert(pdf.end(), head.begin(), head.end());
  pdf.insert(pdf.end(), jpeg.begin(), jpeg.end());
  pdf.insert(pdf.end(), tail.begin(), tail.end());
  return pdf;
}

}  // namespace tavimoro
