/*
 * Carries out what the user asked for by changing AppState. Screens return intents; apply_all
 * hands them one by one to apply, which picks the case by type and changes the state directly,
 * calls a helper here, or passes the request on to the platform or the save functions. Opening a
 * photo only starts a job and leaves its future in state.pending. Choices that outlast the session
 * go through persist_settings, which must run after the state has its new values.
 */
#include "app/actions.h"

#include <algorithm>
#include <utility>

#include "app/worker.h"
#include "base/log.h"
#include "i18n/translations.h"
#include "screens/ui.h"
#include "tavimoro/file_names.h"

namespace tavimoro {
namespace {

// Merges the lambdas into one object with all their call operators, so std::visit chooses by the
// intent's type. An intent type that no lambda accepts does not compile.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

const platform::FileFilter PHOTO_FILTER{
    "Photos", {"jpg", "jpeg", "png", "heic", "heif", "avif", "webp", "bmp", "tif", "tiff", "gif"}};

// None has to be turned away first, because every target other than Top is taken as the chin
// below. The marks are changed in a copy and stored only once they are ordered.
void move_handle(AppState& state, DragTarget target, Point position) {
  if (!state.photo || target == DragTarget::None) return;
  OpenPhoto& photo = *state.photo;
  HeadMarks marks = photo.marks;
  (target == DragTarget::Top ? marks.top : marks.chin) = position;
  photo.marks = ordered_marks(marks, photo.image->width, photo.image->height);
}

}  // namespace

HeadMarks ordered_marks(HeadMarks marks, std::uint32_t width, std::uint32_t height) {
  marks = normalize_marks(marks, width, height);
  const auto bottom = static_cast<float>(height);
  // Say the gap were 10 and the photo 100 high, with top 95 and chin 50: the chin goes to min(105,
  // 100) = 100, then the top to 90. In a photo lower than the gap the top stops at 0 and the chin
  // at the bottom edge, closer than the gap.
  if (marks.chin.y < marks.top.y + MIN_MARK_GAP) {
    marks.chin.y = std::min(marks.top.y + MIN_MARK_GAP, bottom);
    marks.top.y = std::max(std::min(marks.top.y, marks.chin.y - MIN_MARK_GAP), 0.0f);
  }
  return marks;
}

void open_photo(AppState& state, Gui& gui, const std::filesystem::path& path) {
  log_info("opening a photo");
  PhotoJob job{path, state.lang, photo_stem(path), {}, gui.wake, gui.fonts.scale};
  // The future must be taken before the job, and the promise in it, is moved away.
  std::future<PhotoMessage> receiver = job.reply.get_future();
  // The job before, if any, is stopped: its message would go unread anyway.
  if (!state.photo_jobs) state.photo_jobs = std::make_unique<PhotoJobs>();
  state.photo_jobs->start(std::move(job));
  state.pending = std::move(receiver);
}

void open_photo_dialog(AppState& state, Gui& gui) {
  std::string title(tr(state.lang, TextKey::OpenPhoto));
  // Drops the menu text's ellipsis for the dialog title. It is three bytes in UTF-8, so its size
  // is measured rather than taken as one.
  if (title.ends_with("…")) title.resize(title.size() - std::string_view("…").size());
  const auto chosen = gui.platform.open_file_dialog(title, PHOTO_FILTER, state.settings.last_dir);
  if (!chosen) return;
  state.settings.last_dir = chosen->parent_path();
  persist_settings(state);
  open_photo(state, gui, *chosen);
}

// Language, theme and spec live in AppState and are copied over here; last_dir is already set in
// the settings by the dialog.
void persist_settings(AppState& state) {
  state.settings.lang = state.lang;
  state.settings.theme = state.theme;
  state.settings.spec = std::string(state.spec->id);
  (void)save_settings(state.settings);  // a failure has been logged; nothing on screen changes
}

void set_spec(AppState& state, SpecId id) {
  const PhotoSpec* chosen = spec_by_id(id);
  // An unknown id or the current spec changes nothing, so the chosen paper, the copies and the
  // finished photo survive.
  if (chosen == nullptr || chosen->id == state.spec->id) return;
  state.spec = chosen;
  state.paper = default_paper(*chosen);
  state.copies = DEFAULT_COPIES;
  state.finished.reset();
  persist_settings(state);
}

void apply(AppState& state, Gui& gui, const Intent& intent, double time) {
  std::visit(Overloaded{
                 [&](const intent::OpenPhotoDialog&) { open_photo_dialog(state, gui); },
                 [&](const intent::UseDifferentPhoto&) {
                   // The drag ends too, or it would carry on with the next photo's handles.
                   state.photo.reset();
                   state.finished.reset();
                   state.drag = DragTarget::None;
                 },
                 [&](const intent::FindFaceAgain&) {
                   // Puts back the stored automatic marks; no new search runs.
                   if (state.photo) state.photo->marks = state.photo->auto_marks;
                 },
                 [&](const intent::SetDrag& drag) { state.drag = drag.target; },
                 [&](const intent::MoveHandle& move) { move_handle(state, move.target, move.position); },
                 [&](const intent::SetShowGuides& guides) { state.show_guides = guides.on; },
                 [&](const intent::SetSpec& spec) { set_spec(state, spec.id); },
                 [&](const intent::SetLang& lang) {
                   state.lang = lang.lang;
                   persist_settings(state);
                 },
                 [&](const intent::SetTheme& theme) {
                   state.theme = theme.theme;
                   persist_settings(state);
                 },
                 [&](const intent::SendFeedback& feedback) { send_feedback(gui, feedback.liked); },
                 [&](const intent::OpenAddress& address) { gui.platform.open_address(address.address); },
                 [&](const intent::ShowWindow& window) {
                   bool& flag = window.window == InfoWindow::Tips    ? state.show_tips
                                : window.window == InfoWindow::About ? state.show_about
                                                                     : state.show_licenses;
                   flag = window.open;
                 },
                 [&](const intent::SetPaper& paper) {
                   state.paper = paper.paper;
                   state.copies = DEFAULT_COPIES;
                 },
                 [&](const intent::SetCopies& copies) { state.copies = copies.copies; },
                 [&](const intent::ShowFolder& folder) { gui.platform.show_folder(folder.folder); },
                 [&](const intent::SaveOnline&) { save_online_photo(state, gui, time); },
                 [&](const intent::SaveSheet& sheet) { save_sheet(state, gui, sheet.format, time); },
             },
             intent);
}

// Order matters: a new spec followed by a paper keeps that paper, while the reverse ends with the
// spec's default paper.
void apply_all(AppState& state, Gui& gui, std::span<const Intent> intents, double time) {
  for (const Intent& intent : intents) apply(state, gui, intent, time);
}

}  // namespace tavimoro
