/*
 * Pins down the PDF that write_sheet_pdf builds around a JPEG, and the title filter pdf_title. One
 * test compares a whole file byte for byte; others vary the JPEG length or the page size and
 * search the text for the parts that depend on it. The JPEG data is embedded as it is, so filler
 * bytes serve in place of real pictures.
 */
#include "tavimoro/pdf.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimoro {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

const std::vector<std::uint8_t> TINY_JPEG = {0xFF, 0xD8, 0xFF, 0xD9};

TEST(SheetPdf, FourBySixPageIsWrittenByteForByte) {
  const std::string pdf =
      text(write_sheet_pdf(TINY_JPEG, 1200, 1800, 101.6f, 152.4f, "Tavimoro U.S. passport (2 × 2 in) photos"));
  // The page is 101.6 / 25.4 * 72 = 288 points wide. Object 1 starts at 15, after the 9-byte
  // version line and the 6-byte binary one. A change in one object's length moves the offsets of
  // the later objects and startxref with it.
  const std::string expected =
      "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288.000 432.000] /Resources << /XObject << /Im0 4 0 R >> "
      ">> /Contents 5 0 R >>\nendobj\n"
      "4 0 obj\n<< /Type /XObject /Subtype /Image /Width 1200 /Height 1800 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /DCTDecode /Length 4 >>\nstream\n\xFF\xD8\xFF\xD9\nendstream\nendobj\n"
      "5 0 obj\n<< /Length 39 >>\nstream\nq\n288.000 0 0 432.000 0 0 cm\n/Im0 Do\nQ\nendstream\nendobj\n"
      "6 0 obj\n<< /Title (Tavimoro U.S. passport 2  2 in photos) /Producer (Tavimoro by Brennwick LLC) >>\nendobj\n"
      "xref\n0 7\n"
      "0000000000 65535 f \n"
      "0000000015 00000 n \n"
      "0000000064 00000 n \n"
      "0000000121 00000 n \n"
      "0000000259 00000 n \n"
      "0000000430 00000 n \n"
      "0000000518 00000 n \n"
      "trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>\nstartxref\n624\n%%EOF\n";
  EXPECT_EQ(pdf, expected);
}

// Every xref entry names the offset of its object's header, and startxref that of the table.
TEST(SheetPdf, OffsetsPointAtTheirObjectsForAnyJpegLength) {
  // Going from 9 to 10 also adds a digit to /Length, which shifts the later offsets once more; 0
  // checks an empty stream.
  for (const std::size_t length : {0u, 9u, 10u, 12345u}) {
    const std::vector<std::uint8_t> jpeg(length, 0x5A);
    const std::string pdf = text(write_sheet_pdf(jpeg, 2480, 3508, 210.0f, 297.0f, "T"));
    // A failed find returns npos, and adding 1 wraps that to 0, which the assertion catches. The
    // leading newline keeps startxref from matching.
    const std::size_t xref = pdf.find("\nxref\n") + 1;
    ASSERT_NE(xref, 0u);
    const std::size_t start = pdf.rfind("startxref\n") + 10;
    EXPECT_EQ(std::stoul(pdf.substr(start)), xref);
    for (int object = 1; object <= 6; ++object) {
      // The two lines that open the table take 5 + 4 = 9 bytes and each entry 20. Entry 0 is the
      // free one, so the entry of object 1 starts 29 bytes in.
      const std::string entry = pdf.substr(xref + 9 + 20 * static_cast<std::size_t>(object), 20);
      EXPECT_EQ(entry.substr(10), " 00000 n \n");
      const std::size_t offset = std::stoul(entry.substr(0, 10));
      EXPECT_EQ(pdf.substr(offset, 8), std::to_string(object) + " 0 obj\n") << "length " << length;
    }
    const std::string dictionary_end = " /Length " + std::to_string(length) + " >>\nstream\n";
    const std::size_t data = pdf.find(dictionary_end) + dictionary_end.size();
    EXPECT_EQ(pdf.substr(data + length, 11), "\nendstream\n");
    EXPECT_EQ(pdf.find('\r'), std::string::npos);
  }
}

TEST(SheetPdf, PageSizeInPointsWithThreeDecimals) {
  struct Case {
    float width_mm, height_mm;
    std::string_view box;
  };
  const Case cases[] = {
      {127.0f, 177.8f, "360.000 504.000"}, {215.9f, 279.4f, "612.000 792.000"}, {210.0f, 297.0f, "595.276 841.890"},
      {100.0f, 150.0f, "283.465 425.197"}, {279.4f, 215.9f, "792.000 612.000"},  // landscape Letter: the larger number
                                                                                 // first
  };
  for (const Case& c : cases) {
    const std::string pdf = text(write_sheet_pdf(TINY_JPEG, 10, 10, c.width_mm, c.height_mm, ""));
    const std::string box(c.box);
    const std::string height = box.substr(box.find(' ') + 1);
    const std::string width = box.substr(0, box.find(' '));
    // The page box and the image matrix must carry the same size, or the picture would not fill
    // the page. The 10 x 10 pixel size plays no part in it.
    EXPECT_NE(pdf.find("/MediaBox [0 0 " + box + "]"), std::string::npos) << box;
    EXPECT_NE(pdf.find("stream\nq\n" + width + " 0 0 " + height + " 0 0 cm\n/Im0 Do\nQ\nendstream"), std::string::npos)
        << box;
  }
}

TEST(PdfTitle, KeepsOnlyPrintableAsciiWithoutParenthesesOrBackslash) {
  struct Case {
    std::string_view in, out;
  };
  // A non-ASCII character is dropped with all its bytes while the spaces around it stay, hence the
  // double space in the first result. In a PDF string parentheses delimit and a backslash escapes.
  const Case cases[] = {
      {"Tavimoro U.S. passport (2 × 2 in) photos", "Tavimoro U.S. passport 2  2 in photos"},
      {"Tavimoro EU / Schengen 35 x 45 mm photos", "Tavimoro EU / Schengen 35 x 45 mm photos"},
      {"Tavimoro ×日本 photos", "Tavimoro  photos"},
      {"a\\b)c(d\te\nf\x7Fg~", "abcdefg~"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_title(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tavimoro
