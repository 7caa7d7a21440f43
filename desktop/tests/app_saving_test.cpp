// The save actions with a scripted save dialog: proposed names, the remembered folder, the files on
// disk, the log lines and the toast, for successes, cancels and failures.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/actions.h"
#include "app/step.h"
#include "base/log.h"
#include "editor_screen.h"
#include "gui_harness.h"
#include "i18n/translations.h"
#include "tavimoro/photo_load.h"

namespace tavimoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Binary mode keeps line ends and byte counts as they are on disk. A file that cannot be opened
// reads as an empty string, so a search in it finds nothing.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk before the next line of a test runs.
void put_file(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Sorted, because a directory is listed in no fixed order. Each name in the folder is listed, so
// comparing with the exact list also shows that no temporary file was left behind.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// A portrait-shaped test card with fine noise, so that its JPEGs are of camera-like size.
std::shared_ptr<const RgbImage> noisy_photo() {
  RgbImage image(900, 1200);
  // A fixed seed gives the same picture, and so the same file sizes, on each run.
  std::uint32_t seed = 7;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // x counts bytes, three to a pixel, so the noise differs between the colour channels too.
    for (std::uint32_t x = 0; x < image.width * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The pattern adds 0 to 119 and the top three bits of the seed 0 to 7, so values run from 60
      // to 186 and fit a byte. The very first one is 60 + 0 + 1 = 61.
      image.row(y)[x] = static_cast<std::uint8_t>(60 + (x / 7 + y / 5) % 120 + (seed >> 29));
    }
  }
  return std::make_shared<const RgbImage>(std::move(image));
}

// Decodes the whole file instead of reading its header, so a damaged JPEG gives 0 × 0 and fails
// the comparison in the test.
std::pair<std::uint32_t, std::uint32_t> jpeg_size(const fs::path& file) {
  const std::string bytes = read_file(file);
  const auto loaded = load_photo(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!loaded) return {0, 0};
  return {loaded->image.width, loaded->image.height};
}

// Each test starts with a marked photo in state_ and an empty folder out_. Tests script the
// dialog's answer, run the real save functions and then look at state_, the disk and the log.
// headless_ is declared before gui_, which is built from it.
class Saving : public ::testing::Test {
 protected:
  void SetUp() override {
    install_file_logger(log_file());
    OpenPhoto photo;
    photo.stem = "IMG_1234";
    photo.image = noisy_photo();
    // Two points 500 pixels apart and 5 pixels out of line, so the head leans by about half a
    // degree. They are set by hand along with the face count, so no test depends on a detection
    // result.
    photo.marks = HeadMarks{{450, 300}, {455, 800}};
    photo.auto_marks = photo.marks;
    photo.face_count = 1;
    state_.photo = std::move(photo);
    state_.lang = Lang::En;
    out_ = headless_.scratch() / "out";
    fs::create_directories(out_);
  }
  // Runs before the members are destroyed, so the logger is given an empty path while headless_
  // and its scratch folder still exist.
  void TearDown() override { install_file_logger({}); }

  fs::path log_file() const { return headless_.scratch() / "test.log"; }
  std::string log() const { return read_file(log_file()); }
  fs::path settings_file() const { return headless_.data_folder() / "settings.json"; }
  testing::FakePlatform& platform() { return headless_.platform; }

  // The dialog's answer for the next save, then the save; the toast's time is checked against the
  // moments around the call.
  void save(const std::optional<fs::path>& answer, std::optional<SheetFormat> sheet, double time) {
    // An empty answer stands for a cancelled dialog. `time` is the interface's clock handed to the
    // save, while `before` is real time, used only to measure how long the call took.
    platform().dialog_answers.push_back(answer);
    const Clock::time_point before = Clock::now();
    if (sheet) {
      save_sheet(state_, gui_, *sheet, time);
    } else {
      save_online_photo(state_, gui_, time);
    }
    took_ = std::chrono::duration<double>(Clock::now() - before).count();
  }

  void expect_toast(const std::string& text, bool success, double time) {
    // Guards the dereferences below; without a toast the helper stops here.
    ASSERT_TRUE(state_.status);
    EXPECT_EQ(state_.status->text, text);
    EXPECT_EQ(state_.status->success, success);
    // A saved file's toast stays long enough to reach its "Show folder".
    const double shown = success ? SAVED_SHOW_SECONDS : ERROR_SHOW_SECONDS;
    EXPECT_EQ(state_.status->folder.has_value(), success);
    // The toast's time counts from the end of the save, a moment known only to lie within the
    // call. A save at 10 that took 0.2 s must expire between 10 + shown and 10.2 + shown, with a
    // millisecond for rounding.
    EXPECT_GE(state_.status->expires_at, time + shown);
    EXPECT_LE(state_.status->expires_at, time + shown + took_ + 0.001);
  }

  testing::Headless headless_;
  Gui gui_ = headless_.gui();
  AppState state_;
  fs::path out_;
  double took_ = 0;
};

TEST_F(Saving, ProposesNamesFromTheStemTheSpecAndThePaperAndACancelChangesNothing) {
  struct Case {
    const char* stem;
    std::optional<SheetFormat> sheet;
    PaperSize paper;
    const char* name;
    const char* filter;
    const char* extension;
    TextKey title;
  };
  // Spaces, brackets and punctuation drop out of the stem, so "Mi foto (1)" becomes "Mifoto1".
  // When nothing is left, as with "(!) ...", the name starts at the spec without a leading dash.
  // Only sheets carry the paper's name.
  const Case cases[] = {
      {"IMG_1234", std::nullopt, PaperSize::Photo4x6, "IMG_1234-us-passport.jpg", "JPEG", "jpg", TextKey::SaveOnline},
      {"IMG_1234", SheetFormat::Pdf, PaperSize::Photo10x15, "IMG_1234-us-passport-print-10x15cm.pdf", "PDF", "pdf",
       TextKey::SaveSheetPdf},
      {"", std::nullopt, PaperSize::Photo4x6, "us-passport.jpg", "JPEG", "jpg", TextKey::SaveOnline},
      {"(!) ...", SheetFormat::Pdf, PaperSize::Photo4x6, "us-passport-print-4x6in.pdf", "PDF", "pdf",
       TextKey::SaveSheetPdf},
      {"Mi foto (1)", SheetFormat::Jpeg, PaperSize::Letter, "Mifoto1-us-passport-print-Letter.jpg", "JPEG", "jpg",
       TextKey::SaveSheetJpeg},
  };
  // Set in memory only: the dialogs must start here, and the missing settings file at the end
  // shows that a cancel writes nothing.
  state_.settings.last_dir = out_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.photo->stem = c.stem;
    state_.paper = c.paper;
    // Leaves just this case's dialog in the list, so the count of one and front() refer to it.
    platform().dialogs.clear();
    save(std::nullopt, c.sheet, 10);
    ASSERT_EQ(platform().dialogs.size(), 1u);
    const auto& dialog = platform().dialogs.front();
    EXPECT_EQ(dialog.file_name, c.name);
    EXPECT_EQ(dialog.title, tr(Lang::En, c.title));
    EXPECT_EQ(dialog.filter.name, c.filter);
    EXPECT_EQ(dialog.filter.extensions, std::vector<std::string>{c.extension});
    EXPECT_EQ(dialog.start_dir, out_);
  }
  EXPECT_FALSE(state_.status);
  EXPECT_EQ(state_.settings.last_dir, out_);
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_TRUE(entries(out_).empty());
  // "save" would match both the success line and the failure line, so neither was logged.
  EXPECT_EQ(log().find("save"), std::string::npos);
}

TEST_F(Saving, WithoutAPhotoNoDialogOpens) {
  state_.photo.reset();
  // Usable paths are queued for both saves, so it is the missing photo that stops them and not a
  // cancelled dialog.
  save(out_ / "a.jpg", std::nullopt, 1);
  save(out_ / "a.pdf", SheetFormat::Pdf, 1);
  EXPECT_TRUE(platform().dialogs.empty());
  EXPECT_FALSE(state_.status);
}

TEST_F(Saving, TheOnlinePhotoIsWrittenRememberedLoggedAndAnnounced) {
  state_.spec = spec_by_id("us-visa");
  save(out_ / "visa.jpg", std::nullopt, 10);

  ASSERT_TRUE(fs::exists(out_ / "visa.jpg"));
  const auto bytes = fs::file_size(out_ / "visa.jpg");
  // The limit comes from the spec itself, so the test needs a spec with an online part, which
  // us-visa has.
  EXPECT_LE(bytes, state_.spec->online->max_bytes);
  EXPECT_EQ(jpeg_size(out_ / "visa.jpg"), std::pair(1200u, 1200u));
  EXPECT_EQ(entries(out_), std::vector<std::string>{"visa.jpg"});

  EXPECT_EQ(state_.settings.last_dir, out_);
  // No frame runs and nothing shuts down in between, so the folder must be written to the settings
  // during the save itself.
  EXPECT_NE(read_file(settings_file()).find("\"last_dir\": \"" + testing::json_text(out_) + "\""), std::string::npos);
  // The search starts at the Z before the level, which leaves the changing start of the line open.
  // The byte count must equal the size on disk.
  EXPECT_NE(log().find("Z INFO  saved a file (" + std::to_string(bytes) + " bytes)\n"), std::string::npos) << log();
  expect_toast("Saved: visa.jpg\nIn the folder " + out_.string(), true, 10);
  EXPECT_EQ(state_.status->folder, out_);
}

TEST_F(Saving, SheetsAreWrittenOnTheChosenPaperInTheChosenFormat) {
  // The toast has to follow the chosen language, while the file name in it stays as the user gave
  // it.
  state_.lang = Lang::De;
  state_.paper = PaperSize::Letter;
  save(out_ / "sheet.pdf", SheetFormat::Pdf, 5);
  const std::string pdf = read_file(out_ / "sheet.pdf");
  // PDF pages are measured in points, 72 to the inch: Letter on its side is 11 × 72 = 792 wide and
  // 8.5 × 72 = 612 high.
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n"));
  // 2 × 2 in on Letter turns the page: five columns, three rows.
  EXPECT_NE(pdf.find("/MediaBox [0 0 792.000 612.000]"), std::string::npos);
  expect_toast("Gespeichert: sheet.pdf\nIm Ordner " + out_.string(), true, 5);

  state_.paper = PaperSize::A4;
  save(out_ / "sheet.jpg", SheetFormat::Jpeg, 6);
  // A4 upright at 300 pixels per inch: 210 mm / 25.4 × 300 is about 2480, and 297 mm gives 3508.
  EXPECT_EQ(jpeg_size(out_ / "sheet.jpg"), std::pair(2480u, 3508u));
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"sheet.jpg", "sheet.pdf"}));
}

TEST_F(Saving, ASecondSaveReplacesTheToastAndStartsItsTimeAgain) {
  save(out_ / "first.jpg", std::nullopt, 10);
  expect_toast("Saved: first.jpg\nIn the folder " + out_.string(), true, 10);
  save(out_ / "second.pdf", SheetFormat::Pdf, 11);
  expect_toast("Saved: second.pdf\nIn the folder " + out_.string(), true, 11);
  // The folder "missing" is not created anywhere in the test, so this save fails and its error
  // must take the place of the success toast.
  save(headless_.scratch() / "missing" / "third.jpg", std::nullopt, 12);
  expect_toast(std::string(tr(Lang::En, TextKey::SaveFailed)), false, 12);
  const double until = state_.status->expires_at;
  // The end is inclusive: at exactly expires_at the toast is still kept, and a hundredth of a
  // second later it is gone.
  EXPECT_TRUE(keep_status(state_, until));
  EXPECT_FALSE(keep_status(state_, until + 0.01));
}

TEST_F(Saving, AFolderThatCannotTakeTheFileGetsTheFailureToastAndTheSystemsText) {
  // A plain file used as a folder makes the system answer "Not a directory", a different error
  // from that of a path that does not exist.
  put_file(headless_.scratch() / "a-file", "not a folder");
  struct Case {
    fs::path target;
    const char* error;
  };
  const Case cases[] = {
#ifdef _WIN32  // the system's own texts, worded differently by Windows and by Wine
      {headless_.scratch() / "a-file" / "photo.jpg", "save failed: "},
      {headless_.scratch() / "no-such-folder" / "photo.jpg", "save failed: "},
#else
      {headless_.scratch() / "a-file" / "photo.jpg", "save failed: Not a directory"},
      {headless_.scratch() / "no-such-folder" / "photo.jpg", "save failed: No such file or directory"},
#endif
      {out_, "save failed: "},  // a folder in the file's place is never replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    // Without this, the toast of the case before could pass for the one expected here.
    state_.status.reset();
    save(c.target, std::nullopt, 20);
    expect_toast(std::string(tr(Lang::En, TextKey::SaveFailed)), false, 20);
    // The folder is remembered all the same: the user chose it.
    EXPECT_EQ(state_.settings.last_dir, c.target.parent_path());
    EXPECT_NE(log().find("Z ERROR " + std::string(c.error)), std::string::npos) << log();
  }
  // The failed saves left the things in their way alone: the plain file has its text, and out_ is
  // still a folder with nothing in it.
  EXPECT_EQ(read_file(headless_.scratch() / "a-file"), "not a folder");
  EXPECT_TRUE(entries(out_).empty());
  EXPECT_EQ(log().find("saved a file"), std::string::npos);
}

#ifndef _WIN32  // fork and a file size limit stand in for a full disk
// A disk that fills up during the write, played by a file size limit in a child process: the photo
// saved before stays whole and no temporary file is left beside it.
TEST_F(Saving, AWriteThatFailsHalfwayKeepsTheOldFile) {
  put_file(out_ / "photo.jpg", "the photo saved last week");
  // The limit holds for a whole process and, with its hard value lowered too, could not simply be
  // raised again, so only a child gets it. The child shares the disk with the test but has its own
  // copy of state_.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 64 KiB, less than the noisy photo's JPEG needs. Going over the limit normally kills the
    // process with SIGXFSZ; with the signal ignored, the write fails with "File too large"
    // instead.
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    platform().dialog_answers.push_back(out_ / "photo.jpg");
    save_online_photo(state_, gui_, 30);
    // The child's state_ is lost to the parent, so the verdict travels in the exit code. _exit
    // ends the child without running destructors or further tests, which are the parent's to run.
    const bool reported =
        state_.status && !state_.status->success && state_.status->text == tr(Lang::En, TextKey::SaveFailed);
    ::_exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if a signal ended the child, in which case there is no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no failure toast";
  EXPECT_EQ(read_file(out_ / "photo.jpg"), "the photo saved last week");
  EXPECT_EQ(entries(out_), std::vector<std::string>{"photo.jpg"});
  EXPECT_NE(log().find("Z ERROR save failed: File too large\n"), std::string::npos) << log();
}
#endif

// However long the dialog stays open, the toast is on screen for its whole time after the save.
TEST_F(Saving, TheToastsTimeStartsWhenTheSaveIsDone) {
  // Only save_file_dialog matters here: it holds the save up for 0.4 seconds and then answers. The
  // other members are there because Platform requires them, and they do nothing.
  class SlowDialog final : public platform::Platform {
   public:
    fs::path answer;
    std::optional<fs::path> open_file_dialog(std::string_view, const platform::FileFilter&,
                                             const std::optional<fs::path>&) override {
      return std::nullopt;
    }
    std::optional<fs::path> save_file_dialog(std::string_view, std::string_view, const platform::FileFilter&,
                                             const std::optional<fs::path>&) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return answer;
    }
    void open_address(std::string_view) override {}
    std::optional<bool> prefers_dark() override { return std::nullopt; }
    void observe_event(const SDL_Event&) override {}
    bool files_hovering() const override { return false; }
  } slow;
  slow.answer = out_ / "slow.jpg";
  // A second Gui around the slow dialog, sharing the textures and fonts of the fixture's own.
  Gui gui{slow, headless_.textures, headless_.fonts, {}, {}, false};
  save_online_photo(state_, gui, 40);
  ASSERT_TRUE(state_.status);
  EXPECT_TRUE(state_.status->success);
  // Counting from the time passed in would give 40 + SAVED_SHOW_SECONDS, which is 0.4 too early.
  // sleep_for waits at least as long as asked, so the lower bound holds on a busy machine too.
  EXPECT_GE(state_.status->expires_at, 40 + 0.4 + SAVED_SHOW_SECONDS);
}

TEST_F(Saving, CtrlSAndCtrlPSaveOnlyWhileAPhotoIsInTheEditor) {
  double time = 1;
  headless_.frame(state_, gui_, FrameInput{time, {}, {}, {}});  // the splash's first frame
  // Past the end of the splash, so that the next frame shows the editor and takes the shortcuts.
  time += SPLASH_SECONDS + 0.1;
  // Both shortcuts arrive in one frame, and each must open its own dialog, in the order given.
  headless_.frame(state_, gui_, FrameInput{time, {}, {Shortcut::SaveOnline, Shortcut::SaveSheetPdf}, {}});
  ASSERT_EQ(platform().dialogs.size(), 2u);
  EXPECT_EQ(platform().dialogs[0].file_name, "IMG_1234-us-passport.jpg");
  EXPECT_EQ(platform().dialogs[1].file_name, "IMG_1234-us-passport-print-4x6in.pdf");

  // The same two keys without a photo: the count of dialogs has to stay at two.
  state_.photo.reset();
  headless_.frame(state_, gui_, FrameInput{time + 0.1, {}, {Shortcut::SaveOnline, Shortcut::SaveSheetPdf}, {}});
  EXPECT_EQ(platform().dialogs.size(), 2u);
}

// The toast of a saved file names its folder and has a button that shows it in the file manager; a
// failure's toast has none.
TEST_F(Saving, TheToastShowsTheSavedFilesFolderOnRequest) {
  double time = 1;
  // Each call moves the shared time on by 0.05 seconds, so no two frames have the same moment, and
  // sets the pointer directly on ImGui.
  const auto frame = [&](ImVec2 pointer, bool down) {
    ImGui::GetIO().MousePos = pointer;
    ImGui::GetIO().MouseDown[0] = down;
    headless_.frame(state_, gui_, FrameInput{time += 0.05, {}, {}, {}});
  };
  frame(ImVec2(1, 1), false);  // the splash's first frame
  time += SPLASH_SECONDS;
  // Called between two frames with the time of the coming one nearly reached, so the toast is
  // still fresh when it is drawn.
  save(out_ / "photo.jpg", std::nullopt, time);
  frame(ImVec2(1, 1), false);
  frame(ImVec2(1, 1), false);  // a window that sizes itself shows from its second frame
  const auto button = testing::ScreenText().find(tr(Lang::En, TextKey::ShowFolder));
  ASSERT_TRUE(button);
  EXPECT_TRUE(testing::ScreenText().find("In the folder " + out_.string()));
  // A click takes three frames: the pointer rests on the button, presses, and releases in the same
  // place.
  frame(button->rect.centre(), false);
  frame(button->rect.centre(), true);
  frame(button->rect.centre(), false);
  EXPECT_EQ(platform().folders_shown, std::vector<fs::path>{out_});

  // The failure replaces the toast that had the button, so finding "Show folder" now would mean
  // the error offers it too.
  save(headless_.scratch() / "missing" / "photo.jpg", std::nullopt, time);
  frame(ImVec2(1, 1), false);
  frame(ImVec2(1, 1), false);
  EXPECT_TRUE(testing::ScreenText().find(tr(Lang::En, TextKey::SaveFailed)));
  EXPECT_FALSE(testing::ScreenText().find(tr(Lang::En, TextKey::ShowFolder)));
}

}  // namespace
}  // namespace tavimoro
