// The frame loop without a window: splash gating, the photo job's hand-over, drops, shortcuts, the
// toast, the finished cache and the look, driven through update() with a fake clock and platform.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <string>

#include "app/actions.h"
#include "app/finished.h"
#include "app/step.h"
#include "gui_harness.h"
#include "i18n/translations.h"
#include "screens/ui.h"
#include "tavimoro/text.h"

namespace tavimoro {
namespace {

using testing::write_photo;

// Builds a frame that carries only a clock time; its other three members are empty, so a test adds
// the drops or shortcuts it needs before handing it on.
FrameInput at(double time) { return FrameInput{time, {}, {}, {}}; }

class Frame : public testing::AppRun {};

// The fake clock steps around the 0.6 s limit: the frame at 100.59 is 0.59 s after the first one
// and must still hold back, while the one at 100.61 is past the limit and takes the photo.
TEST_F(Frame, SplashHoldsEverythingForItsFirstSixTenthsEvenWithAPhotoOnTheCommandLine) {
  const auto folder = headless.scratch() / "a folder";
  std::filesystem::create_directory(folder);
  const auto photo = write_photo(headless.scratch() / "portrait.jpg", 600, 800);
  // A missing name and a folder stand before the real photo, so the stem checked at the end also
  // shows that both were passed over.
  AppState state = create_app(gui, {"missing.jpg", folder.string(), photo.string()});
  ASSERT_TRUE(state.pending.has_value());
  // Waiting leaves the result in the future, so a frame can still take it later. It also rules out
  // a slow job as the reason why no photo appears at 100.59.
  state.pending->wait();  // the job is done, but the splash does not take its result

  FrameInput input = at(100.0);
  headless.frame(state, gui, input);
  // The splash is timed from the first frame, not from create_app, which is given no time.
  EXPECT_DOUBLE_EQ(state.start_time, 100.0);
  input = at(100.59);
  // After the splash, a drop without a file would show the toast and the shortcut would open the
  // dialog. Putting both in one held frame shows that neither gets through.
  input.drops.push_back(DroppedItem{});
  input.shortcuts.push_back(Shortcut::OpenPhoto);
  headless.frame(state, gui, input);
  EXPECT_FALSE(state.photo.has_value());
  EXPECT_FALSE(state.status.has_value());
  EXPECT_TRUE(headless.platform.dialogs.empty());
  EXPECT_EQ(gui.repaint_after, 0.0);  // every frame during the splash

  headless.frame(state, gui, at(100.61));
  ASSERT_TRUE(state.photo.has_value());
  EXPECT_EQ(state.photo->stem, "portrait");
  EXPECT_FALSE(state.pending.has_value());
}

// Neither name leads to a job, and the folder of a name that cannot be opened must not be
// remembered as the last one.
TEST_F(Frame, CommandLineOfOnlyMissingNamesStaysOnTheStartScreen) {
  AppState state = create_app(gui, {"missing.jpg", "/no/such/folder/photo.png"});
  EXPECT_FALSE(state.pending.has_value());
  EXPECT_FALSE(state.settings.last_dir.has_value());
}

// The futures come from bare promises, so the test decides when each job finishes, without threads
// or waiting.
TEST_F(Frame, OnlyTheNewestJobIsAppliedWhateverOrderTheyFinishIn) {
  AppState state = create_app(gui, {});
  headless.frame(state, gui, at(1));
  std::promise<PhotoMessage> slow_a;
  state.pending = slow_a.get_future();
  std::promise<PhotoMessage> b;
  // Overwriting a future that came from a promise does not block, unlike one from std::async. A's
  // promise stays valid, so setting its value afterwards is allowed and reaches no one.
  state.pending = b.get_future();                    // opening B drops A's receiver
  slow_a.set_value(PhotoMessage{PhotoFailed{"A"}});  // arrives late, to nobody
  // B has no result yet, so this poll must return at once and leave it pending; a blocking get()
  // would hang the test here.
  poll_photo(state, gui, 2);
  EXPECT_TRUE(state.pending.has_value());
  EXPECT_FALSE(state.status.has_value());
  b.set_value(PhotoMessage{PhotoFailed{"B"}});
  poll_photo(state, gui, 3);
  EXPECT_FALSE(state.pending.has_value());
  ASSERT_TRUE(state.status.has_value());
  EXPECT_EQ(state.status->text, "B");
  // The time on show counts from the poll that took the message, at 3, not from when the job was
  // started or finished.
  EXPECT_DOUBLE_EQ(state.status->expires_at, 3 + ERROR_SHOW_SECONDS);
}

TEST_F(Frame, AWorkerThatDiedLeavesTheFindingStateUntilAnotherPhotoIsOpened) {
  AppState state = create_app(gui, {});
  {
    // Destroying a promise without a value makes its future ready with a broken_promise error, and
    // get() on it throws std::future_error. The frames below must get through that state.
    std::promise<PhotoMessage> dead;
    state.pending = dead.get_future();
  }  // its sending end is gone without a message
  // Four frames, at 1, 1.25, 1.5 and 1.75. The last is 0.75 s after the first and so past the
  // splash, which is why the repaint is the polling one and not the splash's 0.
  for (double time = 1; time < 2; time += 0.25) headless.frame(state, gui, at(time));
  EXPECT_TRUE(state.pending.has_value());
  EXPECT_EQ(gui.repaint_after, POLL_REPAINT);
}

// The marks, the texture and the key are noted before the second open, because only a comparison
// with them shows that the failure replaced none of the three.
TEST_F(Frame, AFailedOpenKeepsThePhotoItsHandlesAndItsFinishedPhoto) {
  AppState state = editing(write_photo(headless.scratch() / "first.jpg", 640, 800));
  headless.frame(state, gui, at(t += 0.1));
  ASSERT_TRUE(state.finished.has_value());
  const HeadMarks marks = state.photo->marks;
  const TextureId texture = state.photo->texture.id();
  const std::string key = state.finished->key;

  open_photo(state, gui, headless.scratch() / "gone.jpg");
  ASSERT_TRUE(headless.wait_for_photo(state, gui, t));
  ASSERT_TRUE(state.photo.has_value());
  EXPECT_EQ(state.photo->texture.id(), texture);
  EXPECT_EQ(state.photo->marks.top.y, marks.top.y);
  EXPECT_EQ(state.finished->key, key);
  ASSERT_TRUE(state.status.has_value());
  EXPECT_EQ(state.status->text, testing::missing_file_text());  // the system's own words
  EXPECT_FALSE(state.status->success);
}

// The end time itself still belongs to the toast: at 17.0 it is shown, and it goes in the next
// frame, 0.25 s later. The frame at 1 starts the splash early enough for it to be over by 10.
TEST_F(Frame, ToastSetAtTenForSevenSecondsGoesInTheFirstFrameAfterSeventeen) {
  AppState state = create_app(gui, {});
  headless.frame(state, gui, at(1));
  show_status(state, "Saved: a.jpg", 17, true);
  for (const double time : {10.0, 16.9, 17.0}) {
    headless.frame(state, gui, at(time));
    EXPECT_TRUE(state.status.has_value()) << time;
    EXPECT_EQ(gui.repaint_after, STATUS_REPAINT) << "the 0.25 s repaint brings the frame that clears it";
  }
  headless.frame(state, gui, at(17.25));
  EXPECT_FALSE(state.status.has_value());
  EXPECT_FALSE(gui.repaint_after.has_value());  // idle: wait for input
}

TEST_F(Frame, ADropOpensOnlyItsFirstFileAndADropWithoutAFileShowsTheToast) {
  const auto first = write_photo(headless.scratch() / "first.jpg", 600, 800);
  AppState state = create_app(gui, {});
  headless.frame(state, gui, at(1));
  FrameInput input = at(2);
  for (const char* name : {"first.jpg", "second.jpg", "third.jpg"}) input.drops.push_back({headless.scratch() / name});
  headless.frame(state, gui, input);
  ASSERT_TRUE(headless.wait_for_photo(state, gui, t = 2));
  ASSERT_TRUE(state.photo.has_value());
  EXPECT_EQ(state.photo->stem, "first");
  EXPECT_FALSE(state.status.has_value()) << "the missing second and third were never opened";

  // This item has no path, as when something other than a file is dropped. The photo opened before
  // must survive it.
  input = at(t += 1);
  input.drops.push_back(DroppedItem{});
  headless.frame(state, gui, input);
  ASSERT_TRUE(state.status.has_value());
  EXPECT_EQ(state.status->text, tr(Lang::En, TextKey::NotAPhoto));
  EXPECT_DOUBLE_EQ(state.status->expires_at, t + 7);
  EXPECT_TRUE(state.photo.has_value());
}

// The save shortcuts come first, while no photo is open; the dialog is then opened twice, once
// with an answer and once without.
TEST_F(Frame, ShortcutsOpenTheDialogAlwaysAndSaveOnlyWithAPhoto) {
  AppState state = create_app(gui, {});
  headless.frame(state, gui, at(1));
  FrameInput input = at(2);
  input.shortcuts = {Shortcut::SaveOnline, Shortcut::SaveSheetPdf};
  headless.frame(state, gui, input);
  EXPECT_TRUE(headless.platform.dialogs.empty()) << "Ctrl+S and Ctrl+P do nothing on the start screen";

  const auto photo = write_photo(headless.scratch() / "IMG_1234.JPG", 600, 800);
  // One answer is queued for two dialogs, so the second one finds none and counts as cancelled.
  headless.platform.dialog_answers.push_back(photo);
  input = at(3);
  input.shortcuts = {Shortcut::OpenPhoto};
  headless.frame(state, gui, input);
  ASSERT_EQ(headless.platform.dialogs.size(), 1u);
  const auto& dialog = headless.platform.dialogs[0];
  EXPECT_EQ(dialog.filter.name, "Photos");
  EXPECT_EQ(dialog.filter.extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "heic", "heif", "avif", "webp",
                                                                "bmp", "tif", "tiff", "gif"}));
  // No folder is remembered yet, so the dialog gets no starting place. Choosing the photo then
  // stores its folder both in the state and in settings.json, and the second dialog starts there.
  EXPECT_FALSE(dialog.start_dir.has_value());
  EXPECT_TRUE(state.pending.has_value());
  EXPECT_EQ(state.settings.last_dir, headless.scratch());
  std::ifstream saved(headless.data_folder() / "settings.json");
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find(testing::json_text(headless.scratch())), std::string::npos) << text;

  // Cancelled: nothing changes; the next dialog starts in the remembered folder.
  input.shortcuts = {Shortcut::OpenPhoto};
  input.time = 4;
  headless.frame(state, gui, input);
  ASSERT_EQ(headless.platform.dialogs.size(), 2u);
  EXPECT_EQ(headless.platform.dialogs[1].start_dir, headless.scratch());
}

// The key is the spec's id, a bar, then the top's x and y and the chin's x and y. In the second
// case 0.04 becomes 0.0, 10.06 becomes 10.1 and 1999.96 carries over to 2000.0.
TEST(RenderKey, WritesEachCoordinateWithExactlyOneDecimal) {
  const PhotoSpec& us = default_spec();
  struct Case {
    HeadMarks marks;
    const char* key;
  };
  const Case cases[] = {
      {{{512, 300.5f}, {515.2f, 900}}, "us-passport|512.0,300.5,515.2,900.0"},
      {{{0.04f, 10.06f}, {1999.96f, 7}}, "us-passport|0.0,10.1,2000.0,7.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_key(us, c.marks), c.key);
  // Movements below a twentieth of a pixel share the key, so they render nothing.
  EXPECT_EQ(render_key(us, {{512.01f, 300.52f}, {515.2f, 900}}), render_key(us, {{512, 300.5f}, {515.2f, 900}}));
  // The same marks under another spec need another key, or a change of spec would leave the old
  // finished photo standing.
  EXPECT_NE(render_key(*spec_by_id("uk-passport"), cases[0].marks), cases[0].key);
}

TEST_F(Frame, DragRendersPreviewsWithTheOldFindingsAndTheReleaseRendersAndChecksAgain) {
  AppState state = editing(write_photo(headless.scratch() / "photo.jpg", 900, 1200));
  headless.frame(state, gui, at(t += 0.1));
  ASSERT_TRUE(state.finished.has_value());
  EXPECT_TRUE(state.finished->full_check);
  EXPECT_EQ(state.finished->dpi, CHECK_DPI);
  const auto settled = state.finished->findings;
  // The findings must not be empty, or comparing them during the drag would prove nothing.
  ASSERT_FALSE(settled.empty());
  const TextureId result = state.result_texture.id();
  const std::uint32_t full_width = state.finished->width;

  state.drag = DragTarget::Chin;
  // Moving the chin by 30 pixels changes the key, which is what makes the next frame render a
  // preview.
  state.photo->marks.chin.y += 30;
  headless.frame(state, gui, at(t += 0.02));
  EXPECT_FALSE(state.finished->full_check);
  EXPECT_EQ(state.finished->dpi, PREVIEW_DPI);
  EXPECT_LT(state.finished->width, full_width);
  EXPECT_EQ(state.finished->findings, settled) << "no checks while a handle is held";
  EXPECT_EQ(state.result_texture.id(), result) << "replaced in place";

  // Counted after the first preview, so the repeated frame must add nothing and the release
  // exactly one.
  const int renders = headless.textures.replaced;
  headless.frame(state, gui, at(t += 0.02));  // same key, still dragging: nothing to do
  EXPECT_EQ(headless.textures.replaced, renders);

  state.drag = DragTarget::None;
  // The marks have not moved since the last preview, so the key is the same. The release must
  // render all the same, because the preview has the lower resolution and was not checked.
  headless.frame(state, gui, at(t += 0.02));
  EXPECT_TRUE(state.finished->full_check);
  EXPECT_EQ(state.finished->width, full_width);
  EXPECT_EQ(headless.textures.replaced, renders + 1);
  EXPECT_EQ(state.result_texture.id(), result);
  EXPECT_EQ(state.finished->key, render_key(*state.spec, state.photo->marks));
}

TEST_F(Frame, SystemLookFollowsTheDesktopFromTheNextFrame) {
  AppState state = create_app(gui, {});
  state.theme = Theme::System;
  headless.frame(state, gui, at(1));
  EXPECT_EQ(state.applied_dark, false);
  headless.platform.dark = true;
  headless.frame(state, gui, at(1.1));
  EXPECT_EQ(state.applied_dark, true);
  const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
  EXPECT_EQ(text.x, look_for(true).text.vec4().x);
  // The fake desktop is still dark here, so a light result shows that a fixed look overrides it.
  state.theme = Theme::Light;
  headless.frame(state, gui, at(1.2));
  EXPECT_EQ(state.applied_dark, false);
}

TEST_F(Frame, EveryTextOfEveryLanguageHasItsGlyphsInTheFontsThatDrawIt) {
  // FindGlyphNoFallback returns null for a character the font lacks, where FindGlyph would hand
  // back the replacement glyph and hide the gap. next_code_point moves pos on by itself, which is
  // why the loop has no step of its own.
  const auto check = [](ImFont* font, std::string_view text, const char* what) {
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = next_code_point(text, pos);
      if (c == '\n' || c == '\t') continue;
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << what << ": U+" << std::hex << static_cast<std::uint32_t>(c) << " in \"" << text << "\"";
    }
  };
  const Fonts& fonts = headless.fonts;
  for (const Lang lang : ALL_LANGS) {
    for (std::size_t key = 0; key < TEXT_KEY_COUNT; ++key) {
      const std::string_view text = tr(lang, static_cast<TextKey>(key));
      for (ImFont* font : {fonts.body, fonts.fine, fonts.lead, fonts.heading, fonts.brand}) {
        check(font, text, "translation");
      }
    }
    // Spec labels and language names are checked against the body font alone, the translations
    // against all five.
    for (const PhotoSpec& spec : all_specs()) check(fonts.body, spec_label(lang, spec), "spec label");
    check(fonts.body, lang_name(lang), "language name");
  }
}

}  // namespace
}  // namespace tavimoro
