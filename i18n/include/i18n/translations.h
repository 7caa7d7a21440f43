#pragma once
// Every text the user sees, in the five interface languages, and the localised specification labels.
// Log texts are English and never pass through here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/lang.h"
#include "tavimoro/checks.h"

namespace tavimoro {

struct PhotoSpec;

// One row of the translation table; the values are the row numbers.
enum class TextKey : std::uint8_t {
  GettingReady,
  Tagline,
  Settings,
  Language,
  Look,
  LookSystem,
  LookLight,
  LookDark,
  SendFeedback,
  FeedbackLike,
  FeedbackWrong,
  HowToTakePhoto,
  AboutTitle,
  Licenses,
  PhotoFor,
  OpenPhoto,
  DragHint,
  DropPhoto,
  PrivacyNote,
  TipsTitle,
  TipWall,
  TipLight,
  TipCamera,
  TipLookStraight,
  TipGlasses,
  TipNoFilters,
  TipSpace,
  TipBabies,
  TipRecent,
  FindingFace,
  DragInstruction,
  TopOfHead,
  ChinLabel,
  FindFaceAgain,
  YourPhoto,
  FinishedPhotoTitle,
  ShowGuides,
  PhotoCheck,
  LooksGood,
  // The fourteen finding messages, in the order of the finding kinds 0 to 13.
  MsgFaceFound,
  MsgNoFace,
  MsgSeveralFaces,
  MsgOutsidePhoto,
  MsgSlightlyLowResolution,
  MsgLowResolution,
  MsgHeadTilted,
  MsgBackgroundNotWhite,
  MsgBackgroundBusy,
  MsgFaceTooDark,
  MsgFaceOverexposed,
  MsgUnevenLight,
  MsgBlurry,
  MsgPhotoTooOld,
  SaveOnline,
  SaveOnlineHint,
  Print,
  Paper,
  Copies,
  SaveSheetPdf,
  SaveSheetJpeg,
  PrintHint,
  RulerHint,
  OfficialRules,
  DisclaimerNoPromise,
  DisclaimerNoEdits,
  UseDifferentPhoto,
  Saved,
  SaveFailed,
  NotAPhoto,
  PhotoTooSmall,
  PhotoTooLarge,
  // tavimoro-cli's own report and its errors; the {} stand for the values, in the order of the English text.
  CliTaken,
  CliFacesFound,
  CliHandles,
  CliHandlesMoved,
  CliChecksFor,
  CliGood,
  CliWarning,
  CliProblem,
  CliNumbered,
  CliWrote,
  CliCouldNotWrite,
  CliNotDone,
  CliStdoutFailed,
  CliTryHelp,
  CliUnknownOption,
  CliNeedsValue,
  CliUnknownSpec,
  CliWantsPoint,
  CliSheetName,
  CliUnknownPaper,
  CliUnknownLanguage,
  CliWantsCount,
  CliWantsDate,
  CliUnknownOutput,
  CliWantsSize,
  CliUnknownRule,
  CliTopAndChin,
  CliNotWithOutDir,
  CliMakeNeedsOutDir,
  CliNoPhoto,
  CliStdinOnce,
  CliOneFileOnePhoto,
  CliSameFile,
  CliBothWrite,
  CliOutputIsPhoto,
  CliTerminal,
  CliOutDirFailed,
  CliStdoutUnwritable,
  CrashApology,
  AboutText,
  // The size guides' legend under the finished photo, and the saved file's folder in the toast.
  GuideHeadBand,
  GuideEyeBox,
  GuideChinLine,
  SavedInFolder,
  ShowFolder,
};

inline constexpr std::size_t TEXT_KEY_COUNT = static_cast<std::size_t>(TextKey::ShowFolder) + 1;

// The message of a photo-check finding. Every kind names its row here, so a new kind does not build
// until it has a message of its own; a value outside the enumeration gives a key outside the table.
constexpr TextKey finding_message(FindingKind kind) {
  switch (kind) {
    case FindingKind::FaceFound: return TextKey::MsgFaceFound;
    case FindingKind::NoFace: return TextKey::MsgNoFace;
    case FindingKind::SeveralFaces: return TextKey::MsgSeveralFaces;
    case FindingKind::OutsidePhoto: return TextKey::MsgOutsidePhoto;
    case FindingKind::SlightlyLowResolution: return TextKey::MsgSlightlyLowResolution;
    case FindingKind::LowResolution: return TextKey::MsgLowResolution;
    case FindingKind::HeadTilted: return TextKey::MsgHeadTilted;
    case FindingKind::BackgroundNotWhite: return TextKey::MsgBackgroundNotWhite;
    case FindingKind::BackgroundBusy: return TextKey::MsgBackgroundBusy;
    case FindingKind::FaceTooDark: return TextKey::MsgFaceTooDark;
    case FindingKind::FaceOverexposed: return TextKey::MsgFaceOverexposed;
    case FindingKind::UnevenLight: return TextKey::MsgUnevenLight;
    case FindingKind::Blurry: return TextKey::MsgBlurry;
    case FindingKind::PhotoTooOld: return TextKey::MsgPhotoTooOld;
  }
  return static_cast<TextKey>(TEXT_KEY_COUNT);
}

// A constant that lives for the whole run. A key outside the table gives an empty text.
std::string_view tr(Lang lang, TextKey key);

// The language's name in its own language, whatever the language in use.
std::string_view lang_name(Lang lang);

// The label shown for a specification in the interface. English keeps the table's label, which is
// also the one written into files.
std::string spec_label(Lang lang, const PhotoSpec& spec);

}  // namespace tavimoro
