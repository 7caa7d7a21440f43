// The save actions behind the output panel's buttons and Ctrl+S / Ctrl+P: the proposed name, the native
// save dialog, the export, the durable write and the toast that reports it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/step.h"
#include "app/worker.h"
#include "base/log.h"
#include "i18n/translations.h"
#include "tavimoro/durable_write.h"
#include "tavimoro/file_names.h"
#include "tavimoro/online.h"
#include "tavimoro/output_formats.h"
#include "tavimoro/sheet.h"
#include "tavimoro/utf8.h"

namespace tavimoro {
namespace {

using Clock = std::chrono::steady_clock;
using Exported = std::expected<std::vector<std::uint8_t>, std::string>;

std::string in_folder(Lang lang, std::string_view folder) {
  std::string text(tr(lang, TextKey::SavedInFolder));
  const std::size_t slot = text.find("{}");
  if (slot != std::string::npos) text.replace(slot, 2, folder);
  return text;
}

std::string base_name(const AppState& state) { return default_base_name(state.photo->stem, *state.spec); }

// The chosen path, as the dialog gives it; its folder is remembered at once, before anything is written.
std::optional<std::filesystem::path> save_dialog(AppState& state, Gui& gui, TextKey title, const std::string& file_name,
                                                 const std::string& filter_name, const std::string& extension) {
  const platform::FileFilter filter{filter_name, {extension}};
  std::optional<std::filesystem::path> chosen =
      gui.platform.save_file_dialog(tr(state.lang, title), file_name, filter, state.settings.last_dir);
  if (!chosen) return std::nullopt;
  std::filesystem::path folder = chosen->parent_path();
  if (folder.empty()) {
    state.settings.last_dir.reset();
  } else {
    state.settings.last_dir = std::move(folder);
  }
  persist_settings(state);
  return chosen;
}

// `time` is the input clock when the frame began; the dialog and the export may have taken a while
// since, and the toast is meant to be seen for its whole time once the save is over.
void write_output(AppState& state, const std::filesystem::path& path, const Exported& bytes, double time,
                  Clock::time_point began) {
  const std::expected<void, std::string> written =
      bytes ? write_file_durably(path, *bytes) : std::expected<void, std::string>(std::unexpect, bytes.error());
  const double now = time + std::chrono::duration<double>(Clock::now() - began).count();
  if (written) {
    log_info("saved a file (" + std::to_string(bytes->size()) + " bytes)");
    std::string text(tr(state.lang, TextKey::Saved));
    text += ": ";
    text += valid_utf8(path_utf8(path.filename()));
    // Where it went: the dialog may have been left in a folder the user did not mean.
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(path, ignored).parent_path();
    text += '\n';
    text += in_folder(state.lang, valid_utf8(path_utf8(folder)));
    show_status(state, std::move(text), now + SAVED_SHOW_SECONDS, true);
    state.status->folder = folder;
  } else {
    log_error("save failed: " + written.error());
    show_status(state, std::string(tr(state.lang, TextKey::SaveFailed)), now + ERROR_SHOW_SECONDS, false);
  }
}

}  // namespace

void save_online_photo(AppState& state, Gui& gui, double time) {
  if (!state.photo) return;
  const Clock::time_point began = Clock::now();
  const OutputFormat& format = output_format(OutputKind::Online);
  const std::string extension(format.extension);
  const auto path = save_dialog(state, gui, TextKey::SaveOnline, base_name(state) + "." + extension,
                                std::string(format.type_name), extension);
  if (!path) return;
  Exported bytes;
  try {
    auto online = export_online_jpeg(*state.photo->image, *state.spec, state.photo->marks);
    if (online) {
      bytes = std::move(online->bytes);
    } else {
      bytes = std::unexpected(std::move(online.error()));
    }
  } catch (const std::bad_alloc&) {
    bytes = std::unexpected(std::string("out of memory"));
  }
  write_output(state, *path, bytes, time, began);
}

void save_sheet(AppState& state, Gui& gui, SheetFormat format, double time) {
  if (!state.photo) return;
  const Clock::time_point began = Clock::now();
  const OutputFormat& output = sheet_output(format);
  const std::string extension(output.extension);
  const std::string name = sheet_file_name(base_name(state), state.paper, extension);
  const TextKey title = output.kind == OutputKind::SheetPdf ? TextKey::SaveSheetPdf : TextKey::SaveSheetJpeg;
  const auto path = save_dialog(state, gui, title, name, std::string(output.type_name), extension);
  if (!path) return;
  Exported bytes;
  try {
    bytes = export_sheet(*state.photo->image, *state.spec, state.photo->marks, state.paper, state.copies, format,
                         tr(state.lang, TextKey::RulerHint));
  } catch (const std::bad_alloc&) {
    bytes = std::unexpected(std::string("out of memory"));
  }
  write_output(state, *path, bytes, time, began);
}

}  // namespace tavimoro
