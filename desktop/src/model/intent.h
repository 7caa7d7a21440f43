#pragma once
// What the user asked for in a frame. Screens only draw and return intents; actions carry them out
// after the drawing, so a screen never does I/O and can be drawn in a test.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "model/state.h"
#include "i18n/lang.h"
#include "storage/settings.h"
#include "tavimoro/geom.h"
#include "tavimoro/sheet.h"
#include "tavimoro/specs.h"

namespace tavimoro {

enum class InfoWindow : std::uint8_t { Tips, About, Licenses };

namespace intent {
struct OpenPhotoDialog {};
struct UseDifferentPhoto {};
struct FindFaceAgain {};
struct SetDrag {
  DragTarget target;
};
// The held handle's new place in source pixels; normalised when applied.
struct MoveHandle {
  DragTarget target;
  Point position;
};
struct SetShowGuides {
  bool on;
};
struct SetSpec {
  SpecId id;
};
struct SetLang {
  Lang lang;
};
struct SetTheme {
  Theme theme;
};
struct SendFeedback {
  bool liked;
};
struct OpenAddress {
  std::string address;
};
struct ShowWindow {
  InfoWindow window;
  bool open;
};
struct SetPaper {
  PaperSize paper;
};
struct SetCopies {
  std::uint64_t copies;
};
struct ShowFolder {
  std::filesystem::path folder;
};
struct SaveOnline {};
struct SaveSheet {
  SheetFormat format;
};
}  // namespace intent

using Intent =
    std::variant<intent::OpenPhotoDialog, intent::UseDifferentPhoto, intent::FindFaceAgain, intent::SetDrag,
                 intent::MoveHandle, intent::SetShowGuides, intent::SetSpec, intent::SetLang, intent::SetTheme,
                 intent::SendFeedback, intent::OpenAddress, intent::ShowWindow, intent::SetPaper, intent::SetCopies,
                 intent::ShowFolder, intent::SaveOnline, intent::SaveSheet>;

}  // namespace tavimoro
