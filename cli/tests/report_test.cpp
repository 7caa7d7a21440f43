/*
 * Checks how a PhotoReport becomes one JSON object and a text for the terminal, and how the
 * progress line is cut to a width. Most tests start from sample(), change a few fields and compare
 * what report_json and report_text give back. The text comes in two parts, out for results and
 * errors for what went wrong. File names get special care in both forms, since they may hold
 * control characters or bytes that are not UTF-8.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "i18n/translations.h"
#include "progress.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {
namespace {

// A photo that went well: one output without an error. Capture date, given marks and
// numbered_after stay unset and appear as null in the JSON; the rule for the top keeps its
// default, shown there as "box".
PhotoReport sample() {
  PhotoReport report;
  report.file = "IMG_1.jpg";
  report.opened = true;
  report.width = 800;
  report.height = 1000;
  report.faces = 1;
  report.marks = {{432.5f, 0.1f}, {432.5f, 397}};
  report.auto_marks = {{430, 2}, {431, 400}};
  report.auto_chin_rule = HandleRule::Refined;
  report.tilt = -2.5f;
  report.spec = "us-passport";
  report.findings = {{"FaceFound", "Good", "Face found"}, {"Blurry", "Warning", "The photo looks blurry."}};
  report.outputs = {{"out/a.jpg", std::nullopt, 12345, 1200, 1200}};
  return report;
}

// Compared as one string because parsing would lose the order of the keys. The marks are floats:
// 0.1f must print as 0.1, not as the longer digits it has once widened to double, and a whole 397
// keeps its ".0", while the integer width prints as 800.
TEST(Report, JsonKeepsTheFieldOrderAndShortestNumbers) {
  EXPECT_EQ(
      report_json(sample()),
      R"({"file":"IMG_1.jpg","ok":true,"width":800,"height":1000,"capture_date":null,"faces":1,)"
      R"("marks":{"top":[432.5,0.1],"chin":[432.5,397.0]},"given_marks":null,"auto_marks":{"top":[430.0,2.0],"chin":[431.0,400.0]},)"
      R"("auto_rules":{"top":"box","chin":"refined"},"tilt":-2.5,"spec":"us-passport","findings":[{"kind":"FaceFound","severity":"Good","message":"Face found"},)"
      R"({"kind":"Blurry","severity":"Warning","message":"The photo looks blurry."}],"numbered_after":null,)"
      R"("outputs":[{"path":"out/a.jpg","bytes":12345,"width":1200,"height":1200}]})");

  PhotoReport dated = sample();
  dated.capture_date = "2024-03-15";
  EXPECT_NE(report_json(dated).find(R"("capture_date":"2024-03-15")"), std::string::npos);
}

// Written photos whose files were not all written are not ok, in the JSON and in the text; the error of
// each output stays with it.
TEST(Report, AnOutputThatWasNotWrittenMakesThePhotoNotOk) {
  PhotoReport report = sample();
  report.outputs.push_back({"out/b.pdf", "No space left on device", 0, 0, 0});
  report.error = "Couldn't save the file. Try another folder.";
  report.log = "could not write out/b.pdf: No space left on device";
  report.numbered_after = "IMG_1.png";
  EXPECT_FALSE(report_ok(report));
  const std::string json = report_json(report);
  // "error" and "log" stand right after "ok", ahead of the size; a report without an error has
  // neither key. The photo did open, so the remaining fields still follow.
  EXPECT_TRUE(
      json.starts_with(R"({"file":"IMG_1.jpg","ok":false,"error":"Couldn't save the file. Try another folder.",)"
                       R"("log":"could not write out/b.pdf: No space left on device","width":800,)"))
      << json;
  // An output that failed carries its path and error, without the zero bytes and sizes it was
  // given.
  EXPECT_TRUE(
      json.ends_with(R"("numbered_after":"IMG_1.png","outputs":[{"path":"out/a.jpg","bytes":12345,"width":1200,)"
                     R"("height":1200},{"path":"out/b.pdf","error":"No space left on device"}]})"))
      << json;
  // What went wrong is told apart, for standard error, each line naming the photo.
  const TextReport text = report_text(report);
  // The text ends with a.jpg: the failed b.pdf is left out of the results and told in errors
  // alone.
  EXPECT_TRUE(
      text.out.ends_with("  numbered: the usual names are taken by IMG_1.png\n"
                         "  wrote out/a.jpg (1200 × 1200 px, 12345 bytes)\n"))
      << text.out;
  // The failed output comes first, then the message for the whole photo. The reason is said once,
  // although both the output and the log hold it.
  EXPECT_EQ(text.errors,
            "IMG_1.jpg: could not write out/b.pdf: No space left on device\n"
            "IMG_1.jpg: not done: Couldn't save the file. Try another folder.\n");
  EXPECT_EQ(report_text(sample()).errors, "");
  EXPECT_TRUE(report_ok(sample()));
}

// File names are the outside world's bytes: an escape sequence or a line break in one must not reach
// the terminal as such.
TEST(Report, ControlCharactersOfFileNamesAreShownEscaped) {
  EXPECT_EQ(terminal_text("a\x1B[2Jb\nc\td\x7F"), "a\\x1B[2Jb\\x0Ac\\x09d\\x7F");
  // The literal is split because a hex escape takes in all hex digits that follow, so the 1 would
  // become part of it. The two bytes C2 9B are one character, U+009B, and show as \x9B, while ñ
  // passes unchanged.
  EXPECT_EQ(terminal_text("año \xC2\x9B"
                          "1m"),
            "año \\x9B1m");  // C1 CSI in UTF-8
#ifdef _WIN32
  // The folder separator there, shown as it is.
  EXPECT_EQ(terminal_text("C:\\photos\\back\\slash \xFF"), "C:\\photos\\back\\slash \xEF\xBF\xBD");
#else
  // A backslash is doubled so that a name really containing the text \x1B differs from an escaped
  // control character. The lone byte FF is not UTF-8 and becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(terminal_text("back\\slash \xFF"), "back\\\\slash \xEF\xBF\xBD");
#endif
  // The same escaping must hold inside a full report, for the photo's name and for the path of an
  // output.
  PhotoReport report = sample();
  report.file = "evil\x1B]0;owned\x07.jpg";
  report.outputs[0].path = "out/\n.jpg";
  const std::string text = report_text(report).out;
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_NE(text.find("evil\\x1B]0;owned\\x07.jpg: 800"), std::string::npos) << text;
  EXPECT_NE(text.find("wrote out/\\x0A.jpg"), std::string::npos) << text;
  PhotoReport unopened;
  unopened.file = "x\ry.jpg";
  unopened.error = "That file isn't a photo Tavimoro can open. Try a JPEG or PNG.";
  unopened.log = "cannot open: No such file or directory";
  // The name also heads the lines in errors, where a raw carriage return would let the rest
  // overwrite the start of the line.
  EXPECT_EQ(report_text(unopened).errors.find('\r'), std::string::npos);
}

// With opened left unset, the JSON stops after four keys, and out is empty, so no size of zero is
// passed off as a result.
TEST(Report, AFailedPhotoCarriesOnlyItsMessageAndLogText) {
  PhotoReport report;
  report.file = "notes.txt";
  report.error = "That file isn't a photo Tavimoro can open. Try a JPEG or PNG.";
  report.log = "not a readable photo: unknown format";
  EXPECT_EQ(report_json(report),
            R"({"file":"notes.txt","ok":false,"error":"That file isn't a photo Tavimoro can open. Try a JPEG or PNG.",)"
            R"("log":"not a readable photo: unknown format"})");
  EXPECT_EQ(report_text(report).errors, "notes.txt: " + report.error + " (" + report.log + ")\n");
  EXPECT_EQ(report_text(report).out, "");
  // The system's words for a file that cannot be opened are said once.
  report.file = "gone.jpg";
  report.error = "No such file or directory";
  // The log is the error with "cannot open: " in front, so the parentheses used above would add
  // nothing.
  report.log = "cannot open: No such file or directory";
  EXPECT_EQ(report_text(report).errors, "gone.jpg: No such file or directory\n");
}

// Handles print with one decimal, so 397 becomes 397.0. "Good" is padded to the width of
// "Warning", which puts both messages 8 characters after the start of the severity. With no
// capture date, its line is absent.
TEST(Report, TextNamesSizeFacesHandlesFindingsAndFiles) {
  EXPECT_EQ(report_text(sample()).out,
            "IMG_1.jpg: 800 × 1000\n"
            "  faces found: 1\n"
            "  handles: top (432.5, 0.1), chin (432.5, 397.0), tilt -2.5°\n"
            "  checks for us-passport:\n"
            "    Good    Face found\n"
            "    Warning The photo looks blurry.\n"
            "  wrote out/a.jpg (1200 × 1200 px, 12345 bytes)\n");
}

// A report with every line it can have, in each language: each line's own words are that language's.
TEST(Report, TextIsWhollyInTheChosenLanguage) {
  PhotoReport report = sample();
  report.capture_date = "2024-03-15";
  // The given top, -20, differs from the 0.1 in marks, which brings out the line about moved
  // handles.
  report.given_marks = HeadMarks{{432.5f, -20}, {432.5f, 397}};
  report.numbered_after = "IMG_1.png";
  report.findings.push_back({"OutsidePhoto", "Problem", "The photo doesn't reach the edges."});
  report.outputs.push_back({"out/b.pdf", "No space left on device", 0, 0, 0});
  report.error = "(translated)";
  for (Lang lang : ALL_LANGS) {
    SCOPED_TRACE(std::string(lang_id(lang)));
    const TextReport text = report_text(report, lang);
    const std::string all = text.out + text.errors;
    for (TextKey key : {TextKey::CliTaken, TextKey::CliFacesFound, TextKey::CliHandles, TextKey::CliHandlesMoved,
                        TextKey::CliChecksFor, TextKey::CliGood, TextKey::CliWarning, TextKey::CliProblem,
                        TextKey::CliNumbered, TextKey::CliWrote, TextKey::CliCouldNotWrite, TextKey::CliNotDone}) {
      // The words up to the first placeholder are searched for, as the rest is filled in with
      // values. A text without one is taken whole, since substr accepts npos as a length.
      const std::string_view words = tr(lang, key).substr(0, tr(lang, key).find("{}"));
      EXPECT_NE(all.find(words), std::string::npos) << words << "\n" << all;
    }
    // The severities stand in one column whatever their length in the language.
    const auto good = all.find(std::string(tr(lang, TextKey::CliGood)) + " ");
    // The messages of the findings are fixed strings in the report, the same in all languages, so
    // they mark where the column after the severity begins.
    const auto face = all.find("Face found");
    const auto problem = all.find(std::string(tr(lang, TextKey::CliProblem)) + " ");
    const auto edges = all.find("The photo doesn't");
    ASSERT_NE(good, std::string::npos);
    ASSERT_NE(problem, std::string::npos);
    // Counts code points, not bytes: a translated severity may hold letters of several bytes, and
    // padding that lines up on screen then differs in bytes.
    const auto columns = [&](std::size_t from, std::size_t to) {
      return code_point_count(all.substr(from, to - from));
    };
    EXPECT_EQ(columns(good, face), columns(problem, edges));
  }
  // Handles kept where they were given are not reported as moved.
  report.given_marks = report.marks;
  EXPECT_EQ(report_text(report).out.find("moved"), std::string::npos);
}

// A name that is not UTF-8 cannot be JSON as it is: "file" shows it readable, "file_bytes" keeps its
// bytes, which the escaping gives back unambiguously.
TEST(Report, JsonKeepsFileNamesThatAreNotUtf8Recoverable) {
  // The lone byte E9 becomes \xE9, while the backslash already in the name is doubled, so its \x41
  // cannot be taken for an escaped byte. The é is valid UTF-8 and stays.
  EXPECT_EQ(escaped_bytes("caf\xE9 \\x41 é.jpg"), "caf\\xE9 \\\\x41 é.jpg");
  PhotoReport report = sample();
  report.file = "caf\xE9.jpg";
  report.outputs[0].path = "out/caf\xE9-us-passport.jpg";
  // Parsing is a check too: the library rejects text that is not valid UTF-8, so a raw E9 left in
  // the JSON would throw here.
  const auto json = nlohmann::json::parse(report_json(report));
  EXPECT_EQ(json["file"], "caf\uFFFD.jpg");
  EXPECT_EQ(json["file_bytes"], "caf\\xE9.jpg");
  EXPECT_EQ(json["outputs"][0]["path_bytes"], "out/caf\\xE9-us-passport.jpg");
  EXPECT_FALSE(nlohmann::json::parse(report_json(sample())).contains("file_bytes"));
}

TEST(Progress, LineFitsTheTerminalWithoutSplittingACharacter) {
  EXPECT_EQ(progress_text(3, 100, "a.jpg", 80), "[3/100] a.jpg");
  EXPECT_EQ(progress_text(3, 100, "fotos/año.jpg", 16), "[3/100] fotos/a");
  EXPECT_EQ(progress_text(3, 100, "fotos/año.jpg", 17), "[3/100] fotos/añ");
  // The line takes at most one character less than the width: 3 for a width of 4, and 15 and 16
  // for the widths 16 and 17 above. The ñ counts as one character although it has two bytes.
  EXPECT_EQ(progress_text(0, 2, "x", 4), "[0/");
}

}  // namespace
}  // namespace tavimoro::cli
