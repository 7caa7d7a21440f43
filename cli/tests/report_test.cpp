#include "report.h"

#include <gtest/gtest.h>

#include "progress.h"

namespace tavimoro::cli {
namespace {

PhotoReport sample() {
  PhotoReport report;
  report.file = "IMG_1.jpg";
  report.ok = true;
  report.width = 800;
  report.height = 1000;
  report.faces = 1;
  report.marks = {{432.5f, 0.1f}, {432.5f, 397}};
  report.auto_marks = {{430, 2}, {431, 400}};
  report.auto_chin_rule = HandleRule::Refined;
  report.tilt = -2.5f;
  report.spec = "us-passport";
  report.findings = {{"FaceFound", "Good", "Face found"}, {"Blurry", "Warning", "The photo looks blurry."}};
  report.outputs = {{"out/a.jpg", std::nullopt, 12345, 1200, 1200}, {"out/b.pdf", "No space left on device", 0, 0, 0}};
  return report;
}

TEST(Report, JsonKeepsTheFieldOrderAndShortestNumbers) {
  EXPECT_EQ(report_json(sample()).dump(),
            R"({"file":"IMG_1.jpg","ok":true,"width":800,"height":1000,"capture_date":null,"faces":1,)"
            R"("marks":{"top":[432.5,0.1],"chin":[432.5,397.0]},"auto_marks":{"top":[430.0,2.0],"chin":[431.0,400.0]},)"
            R"("auto_rules":{"top":"box","chin":"refined"},"tilt":-2.5,"spec":"us-passport","findings":[{"kind":"FaceFound","severity":"Good","message":"Face found"},)"
            R"({"kind":"Blurry","severity":"Warning","message":"The photo looks blurry."}],)"
            R"("outputs":[{"path":"out/a.jpg","bytes":12345,"width":1200,"height":1200},)"
            R"({"path":"out/b.pdf","error":"No space left on device"}]})");

  PhotoReport dated = sample();
  dated.capture_date = "2024-03-15";
  EXPECT_EQ(report_json(dated)["capture_date"], "2024-03-15");
}

TEST(Report, AFailedPhotoCarriesOnlyItsMessageAndLogText) {
  PhotoReport report;
  report.file = "notes.txt";
  report.error = "That file isn't a photo Tavimoro can open. Try a JPEG or PNG.";
  report.log = "not a readable photo: unknown format";
  EXPECT_EQ(report_json(report).dump(),
            R"({"file":"notes.txt","ok":false,"error":"That file isn't a photo Tavimoro can open. Try a JPEG or PNG.",)"
            R"("log":"not a readable photo: unknown format"})");
  EXPECT_EQ(report_text(report), "notes.txt: " + report.error + " (" + report.log + ")\n");
}

TEST(Report, TextNamesSizeFacesHandlesFindingsAndFiles) {
  EXPECT_EQ(report_text(sample()),
            "IMG_1.jpg: 800 × 1000\n"
            "  faces found: 1\n"
            "  handles: top (432.5, 0.1), chin (432.5, 397.0), tilt -2.5°\n"
            "  checks for us-passport:\n"
            "    Good    Face found\n"
            "    Warning The photo looks blurry.\n"
            "  wrote out/a.jpg (1200 × 1200 px, 12345 bytes)\n"
            "  could not write out/b.pdf: No space left on device\n");
}

TEST(Progress, LineFitsTheTerminalWithoutSplittingACharacter) {
  EXPECT_EQ(progress_text(3, 100, "a.jpg", 80), "[3/100] a.jpg");
  EXPECT_EQ(progress_text(3, 100, "fotos/año.jpg", 16), "[3/100] fotos/a");
  EXPECT_EQ(progress_text(3, 100, "fotos/año.jpg", 17), "[3/100] fotos/añ");
  EXPECT_EQ(progress_text(0, 2, "x", 4), "[0/");
}

}  // namespace
}  // namespace tavimoro::cli
