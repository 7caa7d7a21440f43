// The written files checked by the standard command-line tools; each test is skipped when its tool
// is not installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tavimoro/jpeg.h"
#include "tavimoro/online.h"
#include "tavimoro/pdf.h"
#include "tavimoro/file_names.h"
#include "tavimoro/sheet.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view CAPTION = "Print at 100% (Actual size). The top line must measure exactly 1 inch.";

// Asks the shell, whose exit status is 0 if it finds the command. The name goes into the command
// line unquoted, so it must be a plain word.
bool installed(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolRun {
  // Stays at -1 if the command could not be started, and is also -1 if it did not exit normally,
  // for example when a signal ended it. A check for 0 therefore covers these cases too.
  int status = -1;
  std::string output;  // stdout and stderr
};

// Runs the command through the shell and reads its output to the end before pclose, so a tool with
// much to say is not stopped by a full pipe. The redirection is appended to the end and so applies
// to the last command if several are chained.
ToolRun run(const std::string& command) {
  ToolRun result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Single quotes keep spaces and other special characters from the shell. The path itself must
// contain no single quote, as that would end the quoting early.
std::string quoted(const fs::path& path) {
  std::string text = path.string();
  text.insert(text.begin(), '\'');
  text.push_back('\'');
  return text;
}

// Gives each test a folder of its own for the files that the tools read and write, and removes it
// afterwards. The process id and the test name in the folder's name keep tests running at the same
// time apart.
class OutputTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavimoro-output-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up does not turn into a
    // test failure.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const fs::path path = dir_ / name;
    // The stream is a temporary, closed at the end of this statement. The bytes are therefore
    // flushed before the caller hands the path to a tool.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function the
// test would carry on. The argument must be a string literal, since it is joined to the text after
// it.
#define REQUIRE_TOOL(tool) \
  if (!installed(tool)) GTEST_SKIP() << tool " is not installed"

RgbImage portrait_source() {
  RgbImage image(900, 1200);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint8_t* p = image.row(y) + x * 3;
      // Red peaks at 60 + 899 / 8 = 172 and green, below, at 90 + 1199 / 10 = 209, so neither
      // wraps and the picture stays a smooth ramp.
      p[0] = static_cast<std::uint8_t>(60 + x / 8);
      p[1] = static_cast<std::uint8_t>(90 + y / 10);
      p[2] = static_cast<std::uint8_t>(160);
    }
  }
  return image;
}

// Both points lie on the vertical middle line of the 900-pixel-wide portrait_source, 500 pixels
// apart.
const HeadMarks MARKS{{450, 300}, {450, 800}};

struct Page {
  std::string name;
  float width_mm, height_mm;
};

// The five papers, portrait and landscape, each with a small JPEG standing in for the sheet.
std::vector<Page> all_pages() {
  std::vector<Page> pages;
  for (const Paper& p : all_papers()) {
    const std::string name = sheet_paper_name(p.size);
    pages.push_back({name + "-portrait", p.width_mm, p.height_mm});
    // Landscape is the same paper with its sides exchanged.
    pages.push_back({name + "-landscape", p.height_mm, p.width_mm});
  }
  return pages;
}

// The 40 × 60 picture need not have the page's proportions: page size and pixel size are passed
// separately, and the tests using this read only the file's structure, page size and title.
std::vector<std::uint8_t> small_sheet_pdf(const Page& page) {
  const RgbImage image(40, 60);
  return write_sheet_pdf(encode_jpeg(image, 95), 40, 60, page.width_mm, page.height_mm,
                         "Tavimoro U.S. passport (2 × 2 in) photos");
}

TEST_F(OutputTools, QpdfFindsNoFaultInSheetsOfEveryPaper) {
  REQUIRE_TOOL("qpdf");
  for (const Page& page : all_pages()) {
    const ToolRun check = run("qpdf --check " + quoted(write(page.name + ".pdf", small_sheet_pdf(page))));
    // qpdf also exits with a non-zero status for mere warnings, so 0 means that it had nothing to
    // report.
    EXPECT_EQ(check.status, 0) << page.name << "\n" << check.output;
  }
}

TEST_F(OutputTools, PdfinfoReportsThePaperSizeInPoints) {
  REQUIRE_TOOL("pdfinfo");
  for (const Page& page : all_pages()) {
    const ToolRun info = run("pdfinfo " + quoted(write(page.name + ".pdf", small_sheet_pdf(page))));
    ASSERT_EQ(info.status, 0) << info.output;
    const std::size_t at = info.output.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info.output;
    // Skips the ten characters of the label and reads number, word, number, as in "288 x 432" for
    // 4 × 6 inch paper: 101.6 / 25.4 × 72 = 288.
    std::istringstream line(info.output.substr(at + 10));
    double width = 0, height = 0;
    std::string times;
    line >> width >> times >> height;
    EXPECT_NEAR(width, page.width_mm / 25.4 * 72, 0.001) << page.name;
    EXPECT_NEAR(height, page.height_mm / 25.4 * 72, 0.001) << page.name;
    const std::size_t title = info.output.find("Title:");
    ASSERT_NE(title, std::string::npos);
    const std::size_t value = info.output.find_first_not_of(' ', title + 6);
    // The title was passed in as "(2 × 2 in)". The brackets and the multiplication sign are
    // expected to be gone, while the spaces on both sides of the sign remain, hence the double
    // space.
    EXPECT_EQ(info.output.substr(value, info.output.find('\n', value) - value),
              "Tavimoro U.S. passport 2  2 in photos");
  }
}

TEST_F(OutputTools, SheetPdfEmbedsTheSheetJpegUnchanged) {
  REQUIRE_TOOL("pdfimages");
  const RgbImage source = portrait_source();
  const PhotoSpec& us = default_spec();
  const auto pdf = export_sheet(source, us, MARKS, PaperSize::Photo4x6, 2, SheetFormat::Pdf, CAPTION).value();
  // Made from the same inputs as the PDF, so it can serve as the reference for the picture
  // extracted from it.
  const auto jpeg = export_sheet(source, us, MARKS, PaperSize::Photo4x6, 2, SheetFormat::Jpeg, CAPTION).value();
  const fs::path file = write("sheet.pdf", pdf);

  const ToolRun list = run("pdfimages -list " + quoted(file));
  ASSERT_EQ(list.status, 0) << list.output;
  std::istringstream lines(list.output);
  std::string header, rule, row, extra;
  std::getline(lines, header);
  std::getline(lines, rule);
  ASSERT_TRUE(std::getline(lines, row)) << list.output;
  // An empty line at the end of the listing is tolerated; a second filled row would mean another
  // image.
  EXPECT_FALSE(std::getline(lines, extra) && !extra.empty()) << "one image only:\n" << list.output;
  std::istringstream fields(row);
  std::string page, num, type, width, height, colour, comp, bpc, enc;
  fields >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc;
  EXPECT_EQ(type, "image");
  EXPECT_EQ(width, "1200");
  EXPECT_EQ(height, "1800");
  EXPECT_EQ(colour, "rgb");
  EXPECT_EQ(enc, "jpeg");

  // With -j, pdfimages writes JPEG data out as it is stored instead of decoding it, so the bytes
  // can be compared. It adds the number and extension to the prefix, which gives image-000.jpg.
  ASSERT_EQ(run("pdfimages -j " + quoted(file) + " " + quoted(dir_ / "image")).status, 0);
  std::ifstream extracted(dir_ / "image-000.jpg", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(extracted), {}};
  EXPECT_EQ(bytes, jpeg);
}

// Dark runs of one row of an 8-bit grey PGM, as (first, end).
std::vector<std::pair<int, int>> dark_runs(const std::vector<std::uint8_t>& pixels, int width, int y, int end) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < end; ++x) {
    // The ruler's ink is about 71 as grey and counts as dark; the cutting frames at 190 do not.
    if (pixels[static_cast<std::size_t>(y * width + x)] >= 160) continue;
    if (!runs.empty() && runs.back().second == x) {
      runs.back().second = x + 1;
    } else {
      runs.push_back({x, x + 1});
    }
  }
  return runs;
}

TEST_F(OutputTools, PrintedAt300DpiTheRulerBarsMeasureTrue) {
  REQUIRE_TOOL("pdftoppm");
  const auto pdf =
      export_sheet(portrait_source(), default_spec(), MARKS, PaperSize::Photo4x6, 2, SheetFormat::Pdf, CAPTION).value();
  const fs::path file = write("sheet.pdf", pdf);
  // At 300 dpi one pixel of the page matches one pixel of the embedded sheet. With -singlefile the
  // name gets no page number, so the result is page.pgm.
  const ToolRun render = run("pdftoppm -r 300 -gray -singlefile " + quoted(file) + " " + quoted(dir_ / "page"));
  ASSERT_EQ(render.status, 0) << render.output;
  std::ifstream pgm(dir_ / "page.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  pgm >> magic >> width >> height >> maximum;
  // Consumes the single whitespace character between header and pixel data; otherwise all pixels
  // would be shifted by one byte.
  pgm.get();
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(width, 1200);
  ASSERT_EQ(height, 1800);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
  pgm.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  ASSERT_TRUE(pgm);

  // ry = 1659 on this page, k = 19: the tick middles are at ry + 9 and ry + 3k + 9.
  const auto inch = dark_runs(pixels, width, 1659 + 9, 383);
  ASSERT_EQ(inch.size(), 2u);
  // Measured from the start of the first tick to the end of the last, so the widths of both are
  // included.
  EXPECT_EQ(inch.back().second - inch.front().first, 300);
  const auto mm = dark_runs(pixels, width, 1659 + 57 + 9, 383);
  // Six ticks stand for 0, 5, 10, 15, 20 and 25 mm.
  ASSERT_EQ(mm.size(), 6u);
  EXPECT_EQ(mm.back().second - mm.front().first, 295);
}

TEST_F(OutputTools, DjpegDecodesEveryJpegWeWrite) {
  REQUIRE_TOOL("djpeg");
  const RgbImage source = portrait_source();
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  files.push_back({"one-pixel.jpg", encode_jpeg(RgbImage(1, 1), 95)});
  // Neither 17 nor 5 is a multiple of the 8-pixel JPEG block, so the blocks at the right and
  // bottom edges are only partly filled.
  files.push_back({"odd.jpg", encode_jpeg(RgbImage(17, 5), 40)});
  files.push_back({"online.jpg", export_online_jpeg(source, *spec_by_id("us-visa"), MARKS).value().bytes});
  files.push_back({"sheet.jpg", export_sheet(source, *spec_by_id("cn-visa"), MARKS, PaperSize::Photo10x15, 99,
                                             SheetFormat::Jpeg, CAPTION)
                                    .value()});
  for (const auto& [name, bytes] : files) {
    ASSERT_FALSE(bytes.empty()) << name;
    // The decoded picture goes to /dev/null, which leaves the captured output to messages alone.
    // The check for empty output below relies on that.
    const ToolRun decode = run("djpeg -outfile /dev/null " + quoted(write(name, bytes)));
    EXPECT_EQ(decode.status, 0) << name << "\n" << decode.output;
    EXPECT_EQ(decode.output, "") << name << ": no warnings";
  }
}

}  // namespace
}  // namespace tavimoro
