// End-to-end runs of the built tavimoro-cli on photos made here.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "i18n/translations.h"
#include "photo_load_host_tools.h"
#include "support.h"
#include "tavimoro/jpeg.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/specs.h"
#include "tavimoro/utf8.h"
#include "tavimoro/version.h"

namespace tavimoro::cli {
namespace {

using nlohmann::json;

using testing::folder_entries;
using testing::missing_file_text;
using testing::missing_folder_text;
using testing::read_bytes;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::write_bytes;

// JSON Lines: every line one whole object, nothing else.
std::vector<json> json_lines(const std::string& out) {
  std::vector<json> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    objects.push_back(json::parse(line));
    EXPECT_TRUE(objects.back().is_object()) << line;
  }
  EXPECT_TRUE(out.empty() || out.ends_with("\n"));
  return objects;
}

const std::string NOT_A_PHOTO(tr(Lang::En, TextKey::NotAPhoto));
const std::string TOO_SMALL(tr(Lang::En, TextKey::PhotoTooSmall));
const std::string TOO_LARGE(tr(Lang::En, TextKey::PhotoTooLarge));

// A head-and-shoulders picture on an off-white wall, with a little noise so it compresses like a photo.
RgbImage portrait(std::uint32_t width, std::uint32_t height) {
  RgbImage image(width, height);
  std::mt19937 random(7);
  const float cx = width * 0.5f;
  const float cy = height * 0.42f;
  const float rx = width * 0.2f;
  const float ry = height * 0.2f;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const float dx = (x - cx) / rx;
      const float dy = (y - cy) / ry;
      int r = 244, g = 243, b = 240;
      if (dx * dx + dy * dy <= 1) {
        r = 205, g = 160, b = 130;
        if (dy < -0.55f) r = 70, g = 50, b = 40;  // hair
      } else if (y > cy + ry * 1.15f && std::abs(x - cx) < width * 0.38f) {
        r = 40, g = 60, b = 110;  // shoulders
      }
      const int noise = static_cast<int>(random() % 13) - 6;
      std::uint8_t* pixel = image.row(y) + std::size_t{x} * 3;
      pixel[0] = static_cast<std::uint8_t>(std::clamp(r + noise, 0, 255));
      pixel[1] = static_cast<std::uint8_t>(std::clamp(g + noise, 0, 255));
      pixel[2] = static_cast<std::uint8_t>(std::clamp(b + noise, 0, 255));
    }
  }
  return image;
}

void save_jpeg(const std::filesystem::path& file, const RgbImage& image) { write_bytes(file, encode_jpeg(image, 95)); }

// Width and height of the picture in an image file, as the app itself decodes it.
std::pair<std::uint32_t, std::uint32_t> picture_size(const std::filesystem::path& file) {
  const auto bytes = read_bytes(file);
  const auto photo = load_photo(bytes);
  if (!photo) return {0, 0};
  return {photo->image.width, photo->image.height};
}

void expect_valid_pdf(const std::filesystem::path& file) {
  const auto bytes = read_bytes(file);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-1.4");
  if (std::string(TAVIMORO_QPDF).empty()) return;
  const RunResult check = testing::run_program(TAVIMORO_QPDF, {"--check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Everything written: 0, or 4 when a finding says Problem (such as a head close under the photo's top).
int written_status(const json& report) {
  for (const auto& finding : report["findings"]) {
    if (finding["severity"] == "Problem") return 4;
  }
  return 0;
}

class CliRun : public ::testing::Test {
 protected:
  // The environment is pinned so the language comes only from what a test asks for.
  RunResult cli(std::vector<std::string> args, RunOptions options = {}) {
    options.env.insert(options.env.begin(), {"LANG=C", "LC_ALL=", "LANGUAGE="});
    return testing::run_program(TAVIMORO_CLI_PROGRAM, args, options);
  }

  // A generated 600 x 800 portrait, saved as a JPEG in the scratch folder.
  std::string generated(const std::string& name) {
    const std::filesystem::path file = dir / name;
    if (!std::filesystem::exists(file)) save_jpeg(file, portrait(600, 800));
    return file.string();
  }

  // The grey portrait among the shared face fixtures, when they are there.
  static std::optional<std::filesystem::path> portrait_fixture() {
    const char* fixtures = std::getenv("TAVIMORO_FIXTURES");
    if (fixtures == nullptr || *fixtures == '\0') return std::nullopt;
    const std::filesystem::path pgm = std::filesystem::path(fixtures) / "faces" / "obama_portrait.pgm";
    if (!std::filesystem::exists(pgm)) return std::nullopt;
    return pgm;
  }

  // A grey PGM as the RGB picture a camera would give.
  static RgbImage read_image(const std::filesystem::path& pgm) {
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    std::uint32_t width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    EXPECT_EQ(magic, "P5");
    RgbImage image(width, height);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      const auto grey = static_cast<std::uint8_t>(in.get());
      image.pixels[i * 3] = image.pixels[i * 3 + 1] = image.pixels[i * 3 + 2] = grey;
    }
    return image;
  }

  ScratchDir dir;
};

TEST_F(CliRun, OpensHeicAndAvifPortraitsUprightWithoutTheirExifOrientation) {
  const std::optional<std::filesystem::path> photo = portrait_fixture();
  if (!photo) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set or lacks faces/obama_portrait.pgm";
  const auto heif_enc = fixtures::host_program("heif-enc"), exiftool = fixtures::host_program("exiftool");
  if (!heif_enc || !exiftool) GTEST_SKIP() << "heif-enc or exiftool is not installed (see dev.sh)";
  save_jpeg(dir / "portrait.jpg", read_image(*photo));
  // Stored upright, with no rotation box: the EXIF Orientation's quarter turn describes nothing the
  // pixels need, as a HEIF reader takes the file's own boxes alone.
  for (const std::string name : {"IMG_0001.HEIC", "portrait.avif"}) {
    const std::string file = (dir / name).string(), host_file = fixtures::host_path(dir / name);
    const auto made =
        fixtures::run_host_program(*heif_enc, {"-q", "85", fixtures::host_path(dir / "portrait.jpg"), "-o", host_file});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto tagged = fixtures::run_host_program(*exiftool, {"-q", "-overwrite_original", "-Orientation#=6",
                                                               "-DateTimeOriginal=2025:11:02 10:00:00", host_file});
    ASSERT_EQ(tagged.status, 0) << tagged.err;

    const RunResult run = cli({"--json", "--today", "2026-01-01", file});
    // The crop reaches past this portrait's top: status 4, the photo needs a look.
    ASSERT_EQ(run.status, 4) << name << ": " << run.out << run.err;
    const auto report = json::parse(run.out);
    EXPECT_EQ(report["ok"], true) << name;
    EXPECT_EQ(report["width"], 800) << name;
    EXPECT_EQ(report["height"], 1000) << name;
    EXPECT_EQ(report["faces"], 1) << name;
    EXPECT_EQ(report["capture_date"], "2025-11-02") << name;
  }
}

TEST_F(CliRun, RealPortraitEndToEnd) {
  const std::optional<std::filesystem::path> photo = portrait_fixture();
  if (!photo) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set or lacks faces/obama_portrait.pgm";
  save_jpeg(dir / "portrait.jpg", read_image(*photo));

  const RunResult run = cli({"--json", "--today", "2026-01-01", "--online", (dir / "online.jpg").string(), "--sheet",
                             (dir / "sheet.pdf").string(), (dir / "portrait.jpg").string()});
  const auto report = nlohmann::ordered_json::parse(run.out);
  ASSERT_EQ(run.status, written_status(report)) << run.err;
  EXPECT_EQ(run.err, "");

  std::vector<std::string> keys;
  for (const auto& item : report.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "ok", "width", "height", "capture_date", "faces", "marks",
                                            "given_marks", "auto_marks", "auto_rules", "tilt", "spec", "findings",
                                            "numbered_after", "outputs"}));
  EXPECT_EQ(report["file"], (dir / "portrait.jpg").string());
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["width"], 800);
  EXPECT_EQ(report["height"], 1000);
  EXPECT_TRUE(report["capture_date"].is_null());
  EXPECT_EQ(report["faces"], 1);
  EXPECT_EQ(report["marks"], report["auto_marks"]);
  // The face box in the grey original is (295, 78, 275, 275), so the handles go near x 432.5; JPEG
  // coding moves the detection a little. Behind the head is a window seen nowhere else, so the top
  // keeps the box rule, at the photo's edge; the chin lands on the jaw, hand-measured at y 375.
  EXPECT_EQ(report["auto_rules"], (nlohmann::ordered_json{{"top", "box"}, {"chin", "refined"}}));
  EXPECT_EQ(report["marks"]["top"][0], report["marks"]["chin"][0]);
  EXPECT_NEAR(report["marks"]["top"][0].get<double>(), 432.5, 20);
  EXPECT_EQ(report["marks"]["top"][1].get<double>(), 0.0);
  EXPECT_NEAR(report["marks"]["chin"][1].get<double>(), 375, 10);
  EXPECT_EQ(report["tilt"], 0.0);
  EXPECT_EQ(report["spec"], "us-passport");
  ASSERT_GE(report["findings"].size(), 1u);
  EXPECT_EQ(report["findings"][0],
            (nlohmann::ordered_json{{"kind", "FaceFound"}, {"severity", "Good"}, {"message", "Face found"}}));

  ASSERT_EQ(report["outputs"].size(), 2u);
  const auto& online = report["outputs"][0];
  EXPECT_EQ(online["path"], (dir / "online.jpg").string());
  EXPECT_EQ(online["bytes"], std::filesystem::file_size(dir / "online.jpg"));
  EXPECT_EQ(online["width"], 1200);
  EXPECT_EQ(online["height"], 1200);
  EXPECT_EQ(picture_size(dir / "online.jpg"), std::pair(1200u, 1200u));
  const auto& sheet = report["outputs"][1];
  EXPECT_EQ(sheet["bytes"], std::filesystem::file_size(dir / "sheet.pdf"));
  EXPECT_EQ(sheet["width"], 1200);
  EXPECT_EQ(sheet["height"], 1800);
  expect_valid_pdf(dir / "sheet.pdf");
}

TEST_F(CliRun, HandlesBoxPlacesBothHandlesByTheFaceBoxAlone) {
  const std::optional<std::filesystem::path> photo = portrait_fixture();
  if (!photo) GTEST_SKIP() << "TAVIMORO_FIXTURES is not set or lacks faces/obama_portrait.pgm";
  save_jpeg(dir / "portrait.jpg", read_image(*photo));
  const RunResult refined = cli({"--json", (dir / "portrait.jpg").string()});
  const RunResult box = cli({"--json", "--handles", "box", (dir / "portrait.jpg").string()});
  const auto by_box = json::parse(box.out);
  ASSERT_EQ(refined.status, written_status(json::parse(refined.out))) << refined.err;
  ASSERT_EQ(box.status, written_status(by_box)) << box.err;
  EXPECT_EQ(by_box["auto_rules"], (json{{"top", "box"}, {"chin", "box"}}));
  EXPECT_EQ(by_box["marks"], by_box["auto_marks"]);
  // Half a box height above the box, clamped to the edge, and 0.16 box heights below it.
  EXPECT_EQ(by_box["marks"]["top"][1].get<double>(), 0.0);
  EXPECT_NEAR(by_box["marks"]["chin"][1].get<double>(), 397, 25);
  const auto by_default = json::parse(refined.out);
  EXPECT_EQ(by_default["marks"]["top"], by_box["marks"]["top"]);
  EXPECT_LT(by_default["marks"]["chin"][1].get<double>(), by_box["marks"]["chin"][1].get<double>());

  // Handles given by hand stay as given; the report still tells how the automatic ones were placed.
  const RunResult given = cli({"--json", "--top", "430,20", "--chin", "430,380", (dir / "portrait.jpg").string()});
  const auto by_hand = json::parse(given.out);
  ASSERT_EQ(given.status, written_status(by_hand)) << given.err;
  EXPECT_EQ(by_hand["marks"], (json{{"top", {430.0, 20.0}}, {"chin", {430.0, 380.0}}}));
  EXPECT_EQ(by_hand["auto_rules"], by_default["auto_rules"]);
}

TEST_F(CliRun, OutDirWritesEachSpecsDocumentSizeUnderTheUsualNames) {
  struct Case {
    std::string spec;
    std::pair<std::uint32_t, std::uint32_t> online;
    std::string paper;
    std::pair<std::uint32_t, std::uint32_t> sheet;
  };
  const std::vector<Case> cases{{"us-passport", {1200, 1200}, "4x6in", {1200, 1800}},
                                {"uk-passport", {827, 1063}, "10x15cm", {1181, 1772}}};
  const std::string photo = generated("Mi foto (1).jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    const std::filesystem::path out = dir / ("out-" + c.spec);
    std::filesystem::create_directory(out);
    const RunResult run = cli({"--json", "--spec", c.spec, "--top", "300,180", "--chin", "300,500", "--out-dir",
                               out.string(), "--make", "online,pdf,jpeg", photo});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string base = "Mifoto1-" + c.spec;
    const std::string sheet = base + "-print-" + c.paper;
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{sheet + ".jpg", sheet + ".pdf", base + ".jpg"}));
    EXPECT_EQ(picture_size(out / (base + ".jpg")), c.online);
    EXPECT_EQ(picture_size(out / (sheet + ".jpg")), c.sheet);
    expect_valid_pdf(out / (sheet + ".pdf"));

    const auto report = json::parse(run.out);
    EXPECT_EQ(report["spec"], c.spec);
    ASSERT_EQ(report["outputs"].size(), 3u);
    EXPECT_EQ(report["outputs"][0]["path"], (out / (base + ".jpg")).string());
    EXPECT_EQ(report["outputs"][0]["width"], c.online.first);
    EXPECT_EQ(report["outputs"][1]["path"], (out / (sheet + ".pdf")).string());
    EXPECT_EQ(report["outputs"][2]["height"], c.sheet.second);
  }
}

TEST_F(CliRun, ExplicitHandlesAreKeptInsideThePhotoAndApart) {
  struct Case {
    std::vector<std::string> handles;
    std::array<double, 4> marks;  // top x, top y, chin x, chin y after normalising
    double tilt;
    bool tilted;
  };
  const std::vector<Case> cases{
      {{"--top", "310,-40", "--chin", "290,500"}, {310, 0, 290, 500}, std::atan2(20.0, 500.0) * 57.29578, false},
      {{"--top", "300,400", "--chin", "300,402"}, {300, 400, 300, 408}, 0, false},
      {{"--top", "700,300", "--chin", "500,900"}, {600, 300, 500, 800}, std::atan2(100.0, 500.0) * 57.29578, true},
  };
  const std::string photo = generated("p.jpg");
  for (const Case& c : cases) {
    std::vector<std::string> args{"--json", photo};
    args.insert(args.end(), c.handles.begin(), c.handles.end());
    const RunResult run = cli(args);
    // Each crop runs out of the drawing (a Problem finding): written, but with exit status 4.
    ASSERT_EQ(run.status, 4) << run.err;
    const auto report = json::parse(run.out);
    const auto& marks = report["marks"];
    EXPECT_EQ(marks, (json{{"top", {c.marks[0], c.marks[1]}}, {"chin", {c.marks[2], c.marks[3]}}}));
    EXPECT_NEAR(report["tilt"].get<double>(), c.tilt, 1e-4);
    // No face in a drawing: the first proposal is the fallback at 18 % and 63 % of the height.
    EXPECT_EQ(report["faces"], 0);
    EXPECT_EQ(report["auto_marks"], (json{{"top", {300.0, 144.0}}, {"chin", {300.0, 504.0}}}));
    EXPECT_EQ(report["findings"][0]["kind"], "NoFace");
    EXPECT_EQ(report["findings"][0]["severity"], "Warning");
    bool tilted = false;
    for (const auto& finding : report["findings"]) tilted |= finding["kind"] == "HeadTilted";
    EXPECT_EQ(tilted, c.tilted);
  }
}

TEST_F(CliRun, WithoutAFaceNoFindingJudgesTheFaceRegion) {
  // A flat grey photo: no face, and where the fallback handles put the head there is nothing sharp,
  // which the sharpness check alone would report as a blurry face.
  RgbImage flat(600, 800);
  std::fill(flat.pixels.begin(), flat.pixels.end(), std::uint8_t{128});
  save_jpeg(dir / "flat.jpg", flat);
  const RunResult run = cli({"--json", (dir / "flat.jpg").string()});
  const auto report = json::parse(run.out);
  EXPECT_EQ(report["faces"], 0);
  std::vector<std::string> kinds;
  for (const auto& finding : report["findings"]) kinds.push_back(finding["kind"]);
  EXPECT_EQ(kinds.front(), "NoFace");
  for (const char* face_kind : {"FaceTooDark", "FaceOverexposed", "UnevenLight", "Blurry"}) {
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), face_kind), 0) << face_kind;
  }
}

TEST_F(CliRun, PhotosThatCannotBeOpenedDoNotStopTheOthers) {
  const std::string good = generated("good.jpg");
  write_bytes(dir / "notes.jpg", {'h', 'e', 'l', 'l', 'o'});
  save_jpeg(dir / "tiny.jpg", portrait(150, 150));
  std::ofstream(dir / "huge.jpg").close();
  std::filesystem::resize_file(dir / "huge.jpg", 83'886'081);
  std::filesystem::create_directory(dir / "copy");
  std::filesystem::copy_file(good, dir / "copy" / "second.jpg");
  const std::vector<std::string> photos{good,
                                        (dir / "notes.jpg").string(),
                                        (dir / "tiny.jpg").string(),
                                        (dir / "huge.jpg").string(),
                                        (dir / "gone.jpg").string(),
                                        (dir / "copy" / "second.jpg").string()};
  std::filesystem::create_directory(dir / "out");

  std::vector<std::string> args{"--json", "--jobs", "3", "--out-dir", (dir / "out").string(), "--make", "online"};
  args.insert(args.end(), photos.begin(), photos.end());
  const RunResult run = cli(args);
  EXPECT_EQ(run.status, 1) << run.err;
  const auto reports = json_lines(run.out);
  ASSERT_EQ(reports.size(), photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) EXPECT_EQ(reports[i]["file"], photos[i]);

  struct Failure {
    std::size_t index;
    std::string error;
    std::string log_start;
  };
  for (const Failure& f :
       {Failure{1, NOT_A_PHOTO, "not a readable photo: "}, Failure{2, TOO_SMALL, "photo too small (150x150)"},
        Failure{3, TOO_LARGE, "file larger than 83886080 bytes"}, Failure{4, missing_file_text(), "cannot open: "}}) {
    const auto& report = reports[f.index];
    EXPECT_EQ(report.size(), 4u) << report;
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["error"], f.error);
    EXPECT_TRUE(report["log"].get<std::string>().starts_with(f.log_start)) << report["log"];
  }
  EXPECT_EQ(reports[0]["ok"], true);
  EXPECT_EQ(reports[5]["ok"], true);
  EXPECT_EQ(folder_entries(dir / "out"), (std::vector<std::string>{"good-us-passport.jpg", "second-us-passport.jpg"}));
}

TEST_F(CliRun, AnOutputThatCannotBeWrittenExitsThreeAndLeavesNoPartialFile) {
  const std::string photo = generated("p.jpg");
  const RunResult missing_folder = cli({"--json", "--online", (dir / "no" / "a.jpg").string(), photo});
  EXPECT_EQ(missing_folder.status, 3);
  const auto report = json::parse(missing_folder.out);
  EXPECT_EQ(report["outputs"][0], (json{{"path", (dir / "no" / "a.jpg").string()}, {"error", missing_folder_text()}}));
  // A photo whose file was not written is not ok, though it opened.
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["error"], tr(Lang::En, TextKey::SaveFailed));
  EXPECT_EQ(report["log"], "could not write " + (dir / "no" / "a.jpg").string() + ": " + missing_folder_text());
  EXPECT_EQ(report["width"], 600);

  const std::vector<std::uint8_t> old{'o', 'l', 'd'};
  write_bytes(dir / "a.jpg", old);
#ifdef _WIN32
  // The old file held open without sharing, as another program may hold it: the replacing rename is
  // refused, and the file from before must survive whole.
  const HANDLE held = ::CreateFileW((dir / "a.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult refused = cli({"--online", (dir / "a.jpg").string(), photo});
  ::CloseHandle(held);
  EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
  EXPECT_NE(refused.err.find(photo + ": could not write " + (dir / "a.jpg").string() + ": "), std::string::npos)
      << refused.err;
  EXPECT_EQ(read_bytes(dir / "a.jpg"), old);
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.jpg", "p.jpg"}));
#else
  // A file size limit stands in for a full disk; the file from before must survive whole.
  RunOptions limited;
  limited.file_size_limit = 16 * 1024;
  const RunResult full = cli({"--online", (dir / "a.jpg").string(), photo}, limited);
  EXPECT_EQ(full.status, 3) << full.out << full.err;
  // The failure is told on standard error, so that a report sent to a file does not hide it.
  EXPECT_NE(full.err.find(photo + ": could not write " + (dir / "a.jpg").string() + ": File too large\n"),
            std::string::npos)
      << full.err;
  EXPECT_TRUE(full.err.ends_with(photo + ": not done: " + std::string(tr(Lang::En, TextKey::SaveFailed)) + "\n"))
      << full.err;
  EXPECT_EQ(full.out.find("could not write"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find(photo + ": 600 × 800\n"), std::string::npos) << full.out;
  EXPECT_EQ(read_bytes(dir / "a.jpg"), old);
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.jpg", "p.jpg"}));
#endif
}

#ifdef _WIN32
// The arguments come as wide text and go on as UTF-8: a photo whose name no ANSI code page can spell,
// and outputs in a folder past the old 260-character limit, are read and written as on Linux.
TEST_F(CliRun, NamesOutsideTheAnsiCodePageAndLongPathsWorkAsOnLinux) {
  const std::filesystem::path photo = dir.path() / std::filesystem::path(u8"фото 照片.jpg");
  save_jpeg(photo, portrait(600, 800));
  std::filesystem::path deep = dir.path();
  while (deep.native().size() < 300) deep /= std::string(40, 'd');
  std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + deep.native()));
  const std::string photo_text = path_utf8(photo);
  const std::string online = path_utf8(deep / std::filesystem::path(u8"онлайн.jpg"));
  const RunResult run = cli({"--json", "--top", "300,180", "--chin", "300,500", "--online", online, photo_text});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto report = json::parse(run.out);
  EXPECT_EQ(report["file"], photo_text);
  EXPECT_EQ(report["outputs"][0]["path"], online);
  const HANDLE written = ::CreateFileW((L"\\\\?\\" + utf8_path(online).native()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(written, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  EXPECT_TRUE(::GetFileSizeEx(written, &size));
  ::CloseHandle(written);
  EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), report["outputs"][0]["bytes"].get<std::uint64_t>());
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(L"\\\\?\\" + dir.path().native() + L"\\" + std::wstring(40, L'd')),
                              ignored);
}
#endif

TEST_F(CliRun, UsageErrorsExitTwoAndWriteNothing) {
  const std::string photo = generated("p.jpg");
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::filesystem::copy_file(photo, dir / "a" / "same.jpg");
  std::filesystem::copy_file(photo, dir / "b" / "same.png");
  const std::string out = (dir / "out").string();
  std::filesystem::create_directory(out);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"--out-dir", out}, "no photo given"},
      {{"--out-dir", out, "--spec", "mars-visa", photo},
       "unknown spec 'mars-visa'; valid ids: us-passport, us-visa, ca-passport, uk-passport, eu-schengen, "
       "au-passport, jp-passport, cn-visa, id-35x45, id-2x2"},
      {{"--out-dir", out, "--top", "1,2", photo}, "--top and --chin go together"},
      {{"--out-dir", out, "--online", (dir / "x.jpg").string(), photo}, "cannot be combined with --out-dir"},
      {{"--out-dir", out, "--frobnicate", photo}, "unknown option '--frobnicate'"},
      {{"--online", (dir / "x.jpg").string(), "--sheet", (dir / "x.jpg").string(), photo}, "name the same file"},
      // What the command line brings reaches the terminal escaped.
      {{"--spec", "evil\x1B[2J\n", photo}, "unknown spec 'evil\\x1B[2J\\x0A'"},
  };
  for (const Case& c : cases) {
    const RunResult run = cli(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tavimoro-cli: ")) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Try 'tavimoro-cli --help'."), std::string::npos);
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
  }
  EXPECT_TRUE(folder_entries(out).empty());
}

TEST_F(CliRun, ListsTheTenSpecs) {
  const RunResult text = cli({"--list-specs"});
  ASSERT_EQ(text.status, 0);
  std::istringstream lines(text.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_TRUE(rows[i].starts_with(std::string(all_specs()[i].id) + " ")) << rows[i];
  EXPECT_NE(rows[0].find("U.S. passport (2 × 2 in)"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("50.8 × 50.8 mm"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("head 25.4–34.925 mm"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("eye line 28.575–34.925 mm"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("online: 600–1200 px wide, at most 10000000 bytes"), std::string::npos) << rows[0];
  EXPECT_NE(rows[2].find("online: no limits"), std::string::npos) << rows[2];

  const RunResult listed = cli({"--list-specs", "--json", "--lang", "de"});
  ASSERT_EQ(listed.status, 0);
  const auto specs = json_lines(listed.out);
  ASSERT_EQ(specs.size(), 10u);
  EXPECT_EQ(specs[1]["id"], "us-visa");
  EXPECT_EQ(specs[1]["label"], "Visum USA (2 × 2 in)");
  EXPECT_EQ(specs[1]["online"], (json{{"max_bytes", 245760}, {"min_px", 600}, {"max_px", 1200}}));
  EXPECT_EQ(specs[3]["height_mm"], 45.0);
  EXPECT_TRUE(specs[3]["eye_line_mm"].is_null());
  EXPECT_TRUE(specs[4]["online"].is_null());
}

TEST_F(CliRun, HelpAndVersion) {
  const RunResult version = cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tavimoro-cli " + std::string(VERSION) + "\n");
  const RunResult help = cli({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: tavimoro-cli [options] PHOTO...\n")) << help.out;
}

TEST_F(CliRun, ReadsThePhotoFromStandardInput) {
  RunOptions from_stdin;
  from_stdin.stdin_file = generated("p.jpg");
  std::filesystem::create_directory(dir / "out");
  const RunResult run = cli({"--json", "--out-dir", (dir / "out").string(), "--make", "online", "-"}, from_stdin);
  // Written, but no face was found and the handles are guesses.
  ASSERT_EQ(run.status, 4) << run.err;
  const auto report = json::parse(run.out);
  EXPECT_EQ(report["file"], "-");
  EXPECT_EQ(report["width"], 600);
  // No file name to build on: the spec id alone, as for a stem without letters.
  EXPECT_EQ(folder_entries(dir / "out"), std::vector<std::string>{"us-passport.jpg"});
}

TEST_F(CliRun, MessagesFollowTheChosenOrDetectedLanguage) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    Lang lang;
  };
  const std::vector<Case> cases{
      {{"--lang", "de"}, {}, Lang::De},
      {{"--lang", "EN"}, {"LANG=fr_FR.UTF-8"}, Lang::En},
      {{}, {"LANG=es_ES.UTF-8"}, Lang::Es},
#ifndef _WIN32
      // Elsewhere than on Windows, whose own user setting stands in for it.
      {{}, {"LANGUAGE=pt_BR:en"}, Lang::Pt},
#endif
      {{}, {}, Lang::En},
  };
  const std::string photo = generated("p.jpg");
  for (const Case& c : cases) {
    std::vector<std::string> args{"--json", photo, "--top", "300,180", "--chin", "300,500"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.env = c.env;
    const RunResult run = cli(args, options);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto report = json::parse(run.out);
    EXPECT_EQ(report["findings"][0]["message"], std::string(tr(c.lang, TextKey::MsgNoFace))) << lang_id(c.lang);
  }
  const RunResult failed = cli({"--lang", "fr", "--json", (dir / "p.jpg").string() + "x"});
  EXPECT_EQ(failed.status, 1);
  write_bytes(dir / "text.jpg", {'x'});
  const RunResult not_a_photo = cli({"--lang", "fr", "--json", (dir / "text.jpg").string()});
  EXPECT_EQ(json::parse(not_a_photo.out)["error"], std::string(tr(Lang::Fr, TextKey::NotAPhoto)));
}

TEST_F(CliRun, HumanReportKeepsArgumentOrderWithoutProgressOffATerminal) {
  const std::string first = generated("first.jpg");
  std::filesystem::copy_file(first, dir / "second.jpg");
  std::filesystem::create_directory(dir / "out");
  const RunResult run = cli({"--jobs", "2", "--top", "300,180", "--chin", "300,500", "--out-dir",
                             (dir / "out").string(), first, (dir / "second.jpg").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto at_first = run.out.find(first + ": 600 × 800\n");
  const auto at_second = run.out.find((dir / "second.jpg").string() + ": 600 × 800\n");
  ASSERT_NE(at_first, std::string::npos) << run.out;
  ASSERT_NE(at_second, std::string::npos) << run.out;
  EXPECT_LT(at_first, at_second);
  EXPECT_NE(run.out.find("  faces found: 0\n"), std::string::npos);
  EXPECT_NE(run.out.find("  handles: top (300.0, 180.0), chin (300.0, 500.0), tilt 0.0°\n"), std::string::npos);
  EXPECT_NE(run.out.find("    Warning " + std::string(tr(Lang::En, TextKey::MsgNoFace)) + "\n"), std::string::npos);
  EXPECT_NE(
      run.out.find("  wrote " + (dir / "out" / "second-us-passport-print-4x6in.pdf").string() + " (1200 × 1800 px, "),
      std::string::npos)
      << run.out;
}

// One photo's outputs are made side by side when there are threads for it: the files are the same
// bytes as on one thread, and so is the report.
TEST_F(CliRun, OutputsAreTheSameBytesOnOneThreadAndOnSeveral) {
  const std::optional<std::filesystem::path> pgm = portrait_fixture();
  const std::filesystem::path photo = dir / "face.jpg";
  save_jpeg(photo, pgm ? read_image(*pgm) : portrait(600, 800));
  std::map<unsigned, std::string> reports;
  for (const unsigned jobs : {1u, 4u}) {
    const std::filesystem::path out = dir / ("out" + std::to_string(jobs));
    std::filesystem::create_directory(out);
    const RunResult run = cli({"--json", "--jobs", std::to_string(jobs), "--out-dir", out.string(), "--make",
                               "online,pdf,jpeg", photo.string()});
    // Done (0), or done with findings that need a look (4): the outputs are written either way.
    ASSERT_TRUE(run.status == 0 || run.status == 4) << run.status << ": " << run.err;
    json report = json::parse(run.out);
    ASSERT_EQ(report["outputs"].size(), 3u) << run.out;
    for (json& output : report["outputs"]) {
      output["path"] = std::filesystem::path(output["path"].get<std::string>()).filename().string();
      EXPECT_EQ(read_bytes(out / output["path"].get<std::string>()),
                read_bytes(dir / "out1" / output["path"].get<std::string>()))
          << output["path"] << " with --jobs " << jobs;
    }
    reports[jobs] = report.dump();
  }
  EXPECT_EQ(reports[4], reports[1]);
}

// Names that clash in a batch: the desktop app's proposal for the first photo, numbered ones for the
// later photos in argument order, each named in its report.
TEST_F(CliRun, ClashingNamesInABatchAreNumberedInArgumentOrder) {
  const std::string photo = generated("p.jpg");
  const std::string stem(45, 'x');  // only the first 40 characters are kept
  const std::vector<std::string> photos{(dir / (stem + "1.jpg")).string(), (dir / (stem + "2.png")).string(),
                                        (dir / "other.jpg").string(), (dir / (stem + "3.jpg")).string()};
  for (const std::string& copy : photos) std::filesystem::copy_file(photo, copy);
  std::filesystem::create_directory(dir / "out");
  std::vector<std::string> args{
      "--json", "--jobs", "3", "--top", "300,180", "--chin", "300,500", "--out-dir", (dir / "out").string()};
  args.insert(args.end(), photos.begin(), photos.end());
  const RunResult run = cli(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto reports = json_lines(run.out);
  ASSERT_EQ(reports.size(), 4u);
  const std::string base = std::string(40, 'x') + "-us-passport";
  EXPECT_EQ(reports[0]["outputs"][0]["path"], (dir / "out" / (base + ".jpg")).string());
  EXPECT_TRUE(reports[0]["numbered_after"].is_null());
  EXPECT_EQ(reports[1]["outputs"][0]["path"], (dir / "out" / (base + "-2.jpg")).string());
  EXPECT_EQ(reports[1]["outputs"][1]["path"], (dir / "out" / (base + "-2-print-4x6in.pdf")).string());
  EXPECT_EQ(reports[1]["numbered_after"], photos[0]);
  EXPECT_EQ(reports[3]["outputs"][0]["path"], (dir / "out" / (base + "-3.jpg")).string());
  EXPECT_EQ(reports[3]["numbered_after"], photos[0]);
  EXPECT_EQ(folder_entries(dir / "out").size(), 8u);
}

// "-" sends the file to standard output, and then only the file: the report goes to standard error.
TEST_F(CliRun, AFileOnStandardOutputIsAloneThere) {
  const std::string photo = generated("p.jpg");
  const RunResult online = cli({"--top", "300,180", "--chin", "300,500", "--online", "-", photo});
  ASSERT_EQ(online.status, 0) << online.err;
  ASSERT_GT(online.out.size(), 1000u);
  EXPECT_TRUE(online.out.starts_with("\xFF\xD8\xFF")) << online.out.substr(0, 16);
  EXPECT_TRUE(online.out.ends_with("\xFF\xD9"));
  EXPECT_NE(online.err.find("  wrote -"), std::string::npos) << online.err;

  const RunResult sheet = cli({"--json", "--top", "300,180", "--chin", "300,500", "--sheet", "-", photo});
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  EXPECT_TRUE(sheet.out.starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(sheet.out.ends_with("%%EOF\n"));
  EXPECT_EQ(json::parse(sheet.err)["outputs"][0]["path"], "-");
}

TEST_F(CliRun, SpecIdsMayComeInAnyCase) {
  const std::string photo = generated("p.jpg");
  const RunResult run = cli({"--json", "--spec", "US-Visa", "--top", "300,180", "--chin", "300,500", photo});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["spec"], "us-visa");
}

// The man page's own example: --out-dir names a folder that is not there yet.
TEST_F(CliRun, OutDirIsMadeWhenMissingOrNothingIsDone) {
  const std::string photo = generated("p.jpg");
  const std::filesystem::path out = dir / "done" / "2026";
  const RunResult made =
      cli({"--top", "300,180", "--chin", "300,500", "--out-dir", out.string(), "--make", "online", photo});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(folder_entries(out), std::vector<std::string>{"p-us-passport.jpg"});

  // A file in the way: refused before any photo is read, naming the folder.
  write_bytes(dir / "taken", {'x'});
  const RunResult refused = cli({"--out-dir", (dir / "taken" / "sub").string(), photo});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "tavimoro-cli: could not create the folder " + (dir / "taken" / "sub").string() + ": Not a directory\n");
}

// Standard output may go to a file; what went wrong must still be seen, and said once.
TEST_F(CliRun, ErrorsGoToStandardErrorAndTheReportToStandardOutput) {
  const std::string photo = generated("p.jpg");
  const RunResult run = cli({"--top", "300,180", "--chin", "300,500", (dir / "gone.jpg").string(), photo});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, (dir / "gone.jpg").string() + ": " + missing_file_text() + "\n");
  EXPECT_TRUE(run.out.starts_with(photo + ": 600 × 800\n")) << run.out;
  EXPECT_EQ(run.out.find("gone.jpg"), std::string::npos) << run.out;
  // JSON stays whole on standard output.
  const RunResult json_run = cli({"--json", (dir / "gone.jpg").string()});
  EXPECT_EQ(json_run.err, "");
  EXPECT_EQ(json::parse(json_run.out)["error"], missing_file_text());
}

// A script tells photos to hand in from ones that need a look by the exit status alone; the outputs are
// written either way, as the desktop lets a user save anyway.
TEST_F(CliRun, ExitStatusFourWhenAPhotoNeedsALook) {
  const std::string drawn = generated("drawn.jpg");
  const std::vector<std::string> given{"--top", "300,180", "--chin", "300,500"};
  struct Case {
    std::string what;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases{
      {"no face, handles guessed", {drawn}, 4},
      {"no face, handles given", {given[0], given[1], given[2], given[3], drawn}, 0},
      {"crop out of the photo (Problem)", {"--top", "300,20", "--chin", "300,700", drawn}, 4},
      {"a photo not opened wins", {drawn, (dir / "gone.jpg").string()}, 1},
      {"a file not written wins", {"--online", (dir / "no" / "x.jpg").string(), drawn}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = cli(args);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
  }
  std::filesystem::create_directory(dir / "out");
  const RunResult written = cli({"--out-dir", (dir / "out").string(), "--make", "online", drawn});
  EXPECT_EQ(written.status, 4);
  EXPECT_EQ(folder_entries(dir / "out"), std::vector<std::string>{"drawn-us-passport.jpg"});
}

// No output may replace a photo of the same command: the same file (also by another name), or the path
// an earlier photo's output is about to create.
TEST_F(CliRun, AnOutputThatIsAPhotoIsRefusedBeforeAnyWork) {
  const std::string photo = generated("same.jpg");
  const auto original = read_bytes(photo);
  std::filesystem::create_directories(dir / "batch");
  std::filesystem::copy_file(photo, dir / "batch" / "a.jpg");
  std::filesystem::copy_file(photo, dir / "batch" / "a-us-passport.jpg");
  std::filesystem::copy_file(photo, dir / "batch" / "b.jpg");
  std::filesystem::create_hard_link(photo, dir / "link.jpg");
#ifndef _WIN32  // a symbolic link there needs a privilege
  std::filesystem::create_directory_symlink(dir.path(), dir / "here");
#endif
  const std::string batch = (dir / "batch").string();
  struct Case {
    std::vector<std::string> args;
    std::string photo;  // the one named as replaced
  };
  const std::vector<Case> cases{
      {{"--online", photo, photo}, photo},
      {{"--sheet", (dir / "same.jpg").string(), "--online", (dir / "o.jpg").string(), photo}, photo},
      {{"--online", (dir / "link.jpg").string(), photo}, photo},
#ifndef _WIN32
      {{"--online", (dir / "here" / "same.jpg").string(), photo}, photo},
#endif
      {{"--online", (dir / "batch" / ".." / "same.jpg").string(), photo}, photo},
      {{"--out-dir", batch, batch + "/a.jpg", batch + "/a-us-passport.jpg"}, batch + "/a-us-passport.jpg"},
      // b's output does not exist yet, but a.jpg's run would make it before b-us-passport.jpg is read.
      {{"--out-dir", batch, "--make", "online", batch + "/b.jpg", batch + "/b-us-passport.jpg"},
       batch + "/b-us-passport.jpg"},
  };
  for (const Case& c : cases) {
    const RunResult run = cli(c.args);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("would replace the photo '" + c.photo + "'"), std::string::npos) << run.err;
  }
  EXPECT_EQ(read_bytes(photo), original);
  EXPECT_EQ(read_bytes(dir / "batch" / "a-us-passport.jpg"), original);
  EXPECT_EQ(folder_entries(dir / "batch"), (std::vector<std::string>{"a-us-passport.jpg", "a.jpg", "b.jpg"}));
}

#ifndef _WIN32  // a pseudo-terminal
// As compressors do: binary output is for files and pipes, not for a terminal.
TEST_F(CliRun, ABinaryFileIsNotWrittenOntoATerminal) {
  const std::string photo = generated("p.jpg");
  for (const std::string option : {"--online", "--sheet"}) {
    RunOptions terminal;
    terminal.stdout_to = testing::Stdout::Terminal;
    terminal.time_limit_seconds = 60;
    const RunResult run = cli({"--top", "300,180", "--chin", "300,500", option, "-", photo}, terminal);
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find(tr(Lang::En, TextKey::CliTerminal)), std::string::npos) << run.err;
  }
}
#endif

TEST_F(CliRun, HumanReportAndUsageErrorsSpeakTheChosenLanguage) {
  const std::string photo = generated("p.jpg");
  std::filesystem::create_directory(dir / "out");
  RunOptions german;
  german.env = {"LANG=de_DE.UTF-8"};
  const RunResult run = cli({"--out-dir", (dir / "out").string(), "--make", "online", photo}, german);
  EXPECT_EQ(run.status, 4);
  for (std::string_view words : {"gefundene Gesichter: 0\n", "Punkte: Oberkopf (", "Prüfungen für us-passport:\n",
                                 "    Warnung ", "gespeichert: "}) {
    EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("faces found"), std::string::npos) << run.out;

  const RunResult wrong = cli({"--bogus", photo, "--lang", "es"}, german);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "tavimoro-cli: opción desconocida «--bogus»\nPrueba «tavimoro-cli --help».\n");
}

#ifndef _WIN32  // FIFOs, a file size limit and Linux file names
// Odd places and odd names: a FIFO nobody writes, a reader that went away, standard output that
// cannot be written, handles given outside the photo, a file name that is not UTF-8.
TEST_F(CliRun, FifosPipesFullDisksHandlesAndNamesOutsideTheUsual) {
  const std::string photo = generated("p.jpg");
  ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  RunOptions limited;
  limited.time_limit_seconds = 30;
  const RunResult fifo = cli({"--json", (dir / "fifo.jpg").string()}, limited);
  EXPECT_EQ(fifo.status, 1) << "blocked on the FIFO?";
  EXPECT_EQ(json::parse(fifo.out)["error"], NOT_A_PHOTO);

  RunOptions gone_reader;
  gone_reader.stdout_to = testing::Stdout::ClosedPipe;
  const RunResult pipe = cli({"--top", "300,180", "--chin", "300,500", "--online", "-", photo}, gone_reader);
  EXPECT_EQ(pipe.status, 3);
  EXPECT_NE(pipe.err.find(tr(Lang::En, TextKey::CliStdoutFailed)), std::string::npos) << pipe.err;
  EXPECT_EQ(pipe.err.find(tr(Lang::En, TextKey::SaveFailed)), std::string::npos) << pipe.err;

  for (testing::Stdout place : {testing::Stdout::Full, testing::Stdout::Closed}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--list-specs"}, {"--list-specs", "--json"}}) {
      RunOptions unwritable;
      unwritable.stdout_to = place;
      const RunResult run = cli(args, unwritable);
      EXPECT_EQ(run.status, 3) << args[0];
      EXPECT_TRUE(run.err.starts_with("tavimoro-cli: could not write to standard output: ")) << run.err;
    }
  }

  const RunResult moved = cli({"--top", "310,-40", "--chin", "290,500", photo});
  EXPECT_NE(
      moved.out.find("  handles given outside the photo, moved inside from top (310.0, -40.0), chin (290.0, 500.0)\n"),
      std::string::npos)
      << moved.out;
  const RunResult moved_json = cli({"--json", "--top", "310,-40", "--chin", "290,500", photo});
  EXPECT_EQ(json::parse(moved_json.out)["given_marks"], (json{{"top", {310.0, -40.0}}, {"chin", {290.0, 500.0}}}));

  const std::string latin1 = (dir / "caf\xE9.jpg").string();
  std::filesystem::copy_file(photo, latin1);
  const RunResult odd = cli({"--json", "--top", "300,180", "--chin", "300,500", latin1});
  ASSERT_EQ(odd.status, 0) << odd.err;
  const auto report = json::parse(odd.out);
  EXPECT_EQ(report["file"], (dir / "caf\uFFFD.jpg").string());
  // Unescaped, file_bytes names the real file again.
  std::string bytes = report["file_bytes"];
  std::string unescaped;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\\' && bytes[i + 1] == 'x') {
      unescaped += static_cast<char>(std::stoi(bytes.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (bytes[i] == '\\') {
      unescaped += bytes[++i];
    } else {
      unescaped += bytes[i];
    }
  }
  EXPECT_EQ(unescaped, latin1);
}
#endif

}  // namespace
}  // namespace tavimoro::cli
