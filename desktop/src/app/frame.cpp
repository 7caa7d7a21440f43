/*
 * Creates the application state once, then advances and draws it one frame at a time. Each update
 * settles the look first, then takes in a finished photo load, drops and shortcuts, and refreshes
 * the finished photo and loupe before anything is laid out. Drawing collects what the user asked
 * for as intents in a Ui that lives for one frame, and these are applied at the very end. While
 * the splash shows, an update stops right after drawing it.
 */
#include "app/frame.h"

#include <imgui.h>

#include <filesystem>
#include <system_error>

#include "app/actions.h"
#include "app/finished.h"
#include "app/icon_image.h"
#include "app/step.h"
#include "embedded.h"
#include "screens/look.h"
#include "screens/screens.h"
#include "tavimoro/utf8.h"

namespace tavimoro {
namespace {

constexpr ImGuiWindowFlags AREA_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The window's whole client area as one toolkit window, the floating windows above it.
bool begin_window_area(const char* id, Colour background) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, background.vec4());
  const bool open = ImGui::Begin(id, nullptr, AREA_FLAGS | ImGuiWindowFlags_NoScrollbar);
  // Begin has already taken these values for this window; popping them here keeps them from the
  // children and floating windows drawn later. The caller owes an ImGui::End whatever is returned.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return open;
}

void draw_header_strip(const AppState& state, Ui& ui) {
  // One row of controls plus the vertical padding of 10 pushed below, counted for top and bottom;
  // the two tens must change together.
  const float height = ImGui::GetFrameHeight() + 2 * ui.px(10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ui.px(18, 10));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui.look.header.vec4());
  if (ImGui::BeginChild("##header", ImVec2(0, height), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar)) {
    draw_header(state, ui);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void draw_central_area(const AppState& state, Ui& ui) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ui.px(14, 14));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui.look.window_background.vec4());
  // A size of 0 takes all the room left, so the header strip has to be laid out first.
  if (ImGui::BeginChild("##central", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding)) {
    // A pending load hides the editor even while an older photo is still open.
    if (!state.photo || state.pending) {
      draw_start_screen(state, ui);
    } else {
      draw_photo_editor(state, ui);
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

bool is_photo_file(const std::filesystem::path& file) {
  // With an error code, a path that cannot be queried counts as no photo instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

}  // namespace

bool effective_dark(Theme theme, std::optional<bool> system_prefers_dark) {
  switch (theme) {
    case Theme::Dark: return true;
    case Theme::Light: return false;
    case Theme::System: break;
  }
  return system_prefers_dark.value_or(false);
}

AppState create_app(Gui& gui, const std::vector<std::string>& args) {
  AppState state;
  state.settings = load_settings([] { return platform::os_language(); });
  state.lang = state.settings.lang.value_or(detect_lang([] { return platform::os_language(); }));
  state.theme = state.settings.theme;
  install_visuals(false, gui.fonts.scale);  // the first frame installs the look in effect
  if (const auto icon = decode_icon(embedded::app_icon())) {
    const auto width = static_cast<std::uint32_t>(icon->width);
    const auto height = static_cast<std::uint32_t>(icon->height);
    state.icon = Texture(gui.textures, gui.textures.create_rgba(width, height, icon->rgba), width, height);
  }
  state.spec = &resolve_spec(state.settings.spec);
  // The default paper is derived from the spec, so the spec must be set first.
  state.paper = default_paper(*state.spec);
  for (const std::string& argument : args) {
    // The arguments are UTF-8 on every system; a narrow name on Windows would be read as ANSI.
    if (const std::filesystem::path file = utf8_path(argument); is_photo_file(file)) {
      open_photo(state, gui, file);
      break;
    }
  }
  return state;
}

void update(AppState& state, Gui& gui, const FrameInput& input) {
  const double t = input.time;
  const bool splash = in_splash(state, t);
  const bool dark = effective_dark(state.theme, gui.platform.prefers_dark());
  if (state.applied_dark != dark || state.applied_scale != gui.fonts.scale) {
    install_visuals(dark, gui.fonts.scale);
    // An applied scale of 0 means no look was installed yet; only a later change, say from 1 to 2,
    // needs the photo's display copy checked again.
    if (state.applied_scale != 0 && state.applied_scale != gui.fonts.scale) follow_scale(state, gui);
    state.applied_dark = dark;
    state.applied_scale = gui.fonts.scale;
  }
  Ui ui{gui.fonts, look_for(dark), t, {}, false};

  if (splash) {
    if (begin_window_area("##splash", ui.look.window_background)) draw_splash(state, ui);
    ImGui::End();
    gui.request_repaint(0);
    return;
  }

  // A newly installed photo clears state.finished, so polling before refresh_finished lets the new
  // result appear in this same frame.
  poll_photo(state, gui, t);
  take_drops(state, gui, input);
  run_shortcuts(state, gui, input);
  refresh_finished(state, gui, input.today);
  refresh_loupe(state, gui);

  if (begin_window_area("##main", ui.look.window_background)) {
    draw_header_strip(state, ui);
    draw_central_area(state, ui);
  }
  ImGui::End();
  draw_info_windows(state, ui);
  if (gui.platform.files_hovering()) draw_drop_overlay(state, ui);
  if (keep_status(state, t)) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ToastRoom room{ui.px(16), ui.px(40), ui.px(8), ui.px(200)};
    // Placed after the windows, whose drawing can add to the areas to avoid; toast_size may be
    // asked again for narrower widths.
    const ToastPlace place = place_toast(
        WindowSize{display.x, display.y}, ui.keep_clear, ui.rather_clear,
        [&](float max_width) { return toast_size(state, ui, max_width); }, room);
    draw_toast(state, ui, place.rect, place.max_width);
    // Expiry is noticed only when a frame runs, so without this an old toast would linger until
    // the next input.
    gui.request_repaint(STATUS_REPAINT);
  }
  if (state.pending) gui.request_repaint(POLL_REPAINT);

  gui.grab_cursor = ui.grab_cursor;
  // What the user asked for shows from the next frame on, which must come even without more input.
  if (!ui.intents.empty() || ui.settle) gui.request_repaint(0);
  // Applied once everything is laid out, so no intent can switch the photo halfway through a
  // frame.
  apply_all(state, gui, ui.intents, t);
}

}  // namespace tavimoro
