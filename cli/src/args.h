#pragma once
// The command line of tavimoro-cli, parsed and checked in full before any photo is read or any file
// is written: a usage error must leave nothing behind.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/lang.h"
#include "tavimoro/geom.h"
#include "tavimoro/refine.h"
#include "tavimoro/output_formats.h"
#include "tavimoro/sheet.h"
#include "tavimoro/specs.h"

namespace tavimoro::cli {

enum class Command : std::uint8_t { Run, Help, Version, ListSpecs };

using tavimoro::OutputKind;

// "-" on the command line: the photo comes from standard input.
inline constexpr std::string_view STDIN_PHOTO = "-";
// "-" for --online or --sheet: the file goes to standard output.
inline constexpr std::string_view STDOUT_FILE = "-";

struct Options {
  Command command = Command::Run;
  const PhotoSpec* spec = nullptr;
  std::optional<HeadMarks> marks;            // as given, normalised per photo
  HandleRule handles = HandleRule::Refined;  // how the automatic handles are placed
  std::optional<std::filesystem::path> online_file;
  std::optional<std::filesystem::path> sheet_file;
  OutputKind sheet_kind = OutputKind::SheetPdf;
  PaperSize paper = PaperSize::Photo4x6;
  std::uint64_t copies = DEFAULT_COPIES;
  Lang lang = Lang::En;
  std::string today;  // YYYY-MM-DD
  std::optional<std::filesystem::path> out_dir;
  std::vector<OutputKind> make;  // with out_dir, in the order given
  unsigned jobs = 1;
  std::uint64_t max_memory = 0;  // bytes of decoded photos held at once
  bool json = false;
  std::vector<std::string> photos;
};

// What the environment supplies when an option is left out; passed in so parsing stays pure.
struct Defaults {
  Lang lang = Lang::En;
  std::string today;
  unsigned cores = 1;
  std::uint64_t memory = 0;  // the default of max_memory
};

struct UsageError {
  std::string message;  // one line, without the program name
};

// args excludes the program name.
std::expected<Options, UsageError> parse_args(std::span<const std::string_view> args, const Defaults& defaults);

std::string help_text();

// The language of the messages: the last valid --lang of args, else fallback. Usage errors are worded in
// it even when they come before the --lang that chooses it.
Lang message_lang(std::span<const std::string_view> args, Lang fallback);

// "2G", "512M", "1500K" or plain bytes; K, M, G and T count in powers of 1024, an "iB" or "B" after
// them may follow, and case does not matter.
std::optional<std::uint64_t> parse_memory_size(std::string_view text);

// The command-line name of a paper: its file-name part in lower case ("4x6in", "letter").
std::string paper_option_name(PaperSize paper);

}  // namespace tavimoro::cli
