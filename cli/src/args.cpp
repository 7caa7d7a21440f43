/*
 * Turns the command-line words into a checked Options value, or into one usage error in the user's
 * language. The main parser first settles the message language with a separate pass, then walks
 * the arguments once, handing each value to a small parser that returns an empty result on bad
 * text. Checks that involve several options wait until the walk is over, because options may come
 * in any order. The first problem found ends the parse, and nothing here opens or writes a file.
 */
#include "args.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "i18n/translations.h"
#include "report.h"
#include "tavimoro/file_names.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {
namespace {

using Error = std::unexpected<UsageError>;

Error usage(std::string message) { return Error(UsageError{std::move(message)}); }

// A usage error in the language of the messages, its {} filled in.
Error usage(Lang lang, TextKey key, std::initializer_list<std::string_view> values = {}) {
  return usage(fill_in(tr(lang, key), values));
}

// Changes only A to Z, whatever the locale; the bytes of a multi-byte UTF-8 character pass through
// untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The whole text must be digits: "12x" stops early, "-3" has a sign that from_chars refuses for
// unsigned types, and a number above 64 bits sets ec. Zero is accepted here, so callers that need
// at least one check for it themselves.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// from_chars also reads "inf" and "nan", hence the finite check. Negative values pass; a leading
// plus sign or space does not.
std::optional<float> parse_coordinate(std::string_view text) {
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Splits at the first comma only. In "10,20,30" the second part is "20,30", which parse_coordinate
// refuses because it stops at the comma, so extra parts are an error and are not dropped.
std::optional<Point> parse_point(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = parse_coordinate(text.substr(0, comma));
  const auto y = parse_coordinate(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// Four digits, two, two, separated by '-', naming a real calendar day.
bool valid_date(std::string_view text) {
  // The length is tested first, so the fixed positions read below are in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // With each of these positions known to be a digit, the conversions below cannot fail and need
  // no error check of their own.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto number = [&](std::size_t at, std::size_t n) {
    unsigned value = 0;
    std::from_chars(text.data() + at, text.data() + at + n, value);
    return value;
  };
  const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(number(0, 4))),
                                        std::chrono::month(number(5, 2)), std::chrono::day(number(8, 2))};
  // Rejects days the calendar lacks: 2023-02-29 has the right shape but fails, while 2024-02-29
  // passes.
  return day.ok();
}

// Only the typed code is lowered, so the codes in lang_info must be lower case to be found.
std::optional<Lang> parse_lang(std::string_view code) {
  const std::string wanted = lower(code);
  for (Lang lang : ALL_LANGS) {
    if (lang_info(lang).code == wanted) return lang;
  }
  return std::nullopt;
}

std::string valid_spec_ids() {
  std::string ids;
  for (const PhotoSpec& spec : all_specs()) {
    if (!ids.empty()) ids += ", ";
    ids += spec.id;
  }
  return ids;
}

std::string valid_paper_names() {
  std::string names;
  for (const Paper& paper : all_papers()) {
    if (!names.empty()) names += ", ";
    names += paper_option_name(paper.size);
  }
  return names;
}

// Null when no paper has that name. Names are compared through paper_option_name, the same
// function that builds the list in the error message, so a name shown there can be typed back in
// any case.
const Paper* find_paper(std::string_view name) {
  for (const Paper& paper : all_papers()) {
    if (paper_option_name(paper.size) == lower(name)) return &paper;
  }
  return nullptr;
}

// Decides by the last extension alone, in any case: "sheet.PDF" is a PDF, and a name without an
// extension gives no kind.
std::optional<OutputKind> sheet_kind_of(const std::filesystem::path& file) {
  const std::string extension = lower(file.extension().string());
  if (extension == ".pdf") return OutputKind::SheetPdf;
  if (extension == ".jpg" || extension == ".jpeg") return OutputKind::SheetJpeg;
  return std::nullopt;
}

// Takes one item per round, up to the next comma or the end. Repeats are dropped and the first
// position kept: "pdf,online,pdf" gives pdf, online. Names must match exactly, case included, and
// a trailing comma leaves an empty item that is looked up like the others.
std::expected<std::vector<OutputKind>, UsageError> parse_make(std::string_view list, Lang lang) {
  std::vector<OutputKind> kinds;
  while (true) {
    const auto comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const auto format = std::find_if(OUTPUT_FORMATS.begin(), OUTPUT_FORMATS.end(),
                                     [item](const OutputFormat& f) { return f.make_name == item; });
    if (format == OUTPUT_FORMATS.end()) return usage(lang, TextKey::CliUnknownOutput, {item});
    const OutputKind kind = format->kind;
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return kinds;
}

// Options that take a value; each may also be written --name=value.
constexpr std::string_view VALUED[] = {"--spec",  "--top",    "--chin",    "--online",    "--sheet",
                                       "--paper", "--copies", "--lang",    "--today",     "--out-dir",
                                       "--make",  "--jobs",   "--handles", "--max-memory"};

}  // namespace

Lang message_lang(std::span<const std::string_view> args, Lang fallback) {
  Lang lang = fallback;
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    std::optional<std::string_view> value;
    if (args[i] == "--lang" && i + 1 < args.size()) {
      value = args[++i];
    } else if (args[i].starts_with("--lang=")) {
      value = args[i].substr(7);
    }
    // An unknown code keeps the language found so far; parse_args reports the bad code later, in
    // that language.
    if (value) lang = parse_lang(*value).value_or(lang);
  }
  return lang;
}

std::optional<std::uint64_t> parse_memory_size(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // At least one digit must come first. What follows the number is the unit, and a space is not
  // skipped, so "2 G" is refused below.
  if (ec != std::errc{} || end == text.data()) return std::nullopt;
  std::string unit = lower(text.substr(static_cast<std::size_t>(end - text.data())));
  // "ib" has to be tested before "b", since it ends in "b" too. "2GiB" and "2GB" both come down to
  // "g"; "2B" leaves nothing and means plain bytes, but "2iB" has no letter to scale by and is
  // refused.
  if (unit.ends_with("ib")) {
    unit.resize(unit.size() - 2);
    if (unit.empty()) return std::nullopt;
  } else if (unit.ends_with("b")) {
    unit.pop_back();
  }
  int shift = 0;
  if (unit == "k") {
    shift = 10;
  } else if (unit == "m") {
    shift = 20;
  } else if (unit == "g") {
    shift = 30;
  } else if (unit == "t") {
    shift = 40;
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // Tested before shifting, because the shift would silently drop the high bits. For T the limit
  // is 16777215, so "16777216T" is refused; "2G" becomes 2 << 30 = 2147483648.
  if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

std::string paper_option_name(PaperSize paper) { return lower(sheet_paper_name(paper)); }

std::expected<Options, UsageError> parse_args(std::span<const std::string_view> args, const Defaults& defaults) {
  // The errors speak the language asked for, wherever on the command line it is asked for.
  const Lang lang = message_lang(args, defaults.lang);
  Options options;
  options.lang = defaults.lang;
  options.today = defaults.today;
  // Keeps the thread count at one or more even when the number of cores comes in as 0.
  options.jobs = std::max(defaults.cores, 1u);
  options.max_memory = defaults.memory;
  // Held apart from Options until the walk ends: the handles are valid only as a pair, the default
  // paper depends on the chosen document, and the output list needs an output folder.
  std::optional<Point> top;
  std::optional<Point> chin;
  std::optional<PaperSize> paper;
  std::optional<std::vector<OutputKind>> make;
  bool only_photos = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" is tested by name because it would otherwise look like an option. After "--" each
    // word is a photo, even one that starts with a dash.
    if (only_photos || arg == STDIN_PHOTO || !arg.starts_with("-")) {
      options.photos.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_photos = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      // Returns at once, so later arguments go unchecked and no photo is needed; a mistake earlier
      // on the line is still reported first.
      options.command = Command::Help;
      return options;
    }
    if (arg == "--version") {
      options.command = Command::Version;
      return options;
    }
    if (arg == "--json") {
      options.json = true;
      continue;
    }
    if (arg == "--list-specs") {
      // Unlike help and version this keeps walking, so a --json after it still counts and a bad
      // option after it is still an error.
      options.command = Command::ListSpecs;
      continue;
    }

    std::string_view name = arg;
    std::optional<std::string_view> inline_value;
    // Splits at the first '=', so the value may itself contain one. A plain switch written with a
    // value, such as --json=1, reaches this point too and is refused as unknown.
    if (const auto equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      inline_value = arg.substr(equals + 1);
    }
    if (std::find(std::begin(VALUED), std::end(VALUED), name) == std::end(VALUED)) {
      return usage(lang, TextKey::CliUnknownOption, {name});
    }
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      // The next word is the value whatever it looks like, which lets "--online -" and "--top
      // -5,10" work.
      value = args[++i];
    } else {
      return usage(lang, TextKey::CliNeedsValue, {name});
    }

    if (name == "--spec") {
      // Cleared first, so that an unknown id in a repeated --spec is reported instead of leaving
      // the earlier choice in place.
      options.spec = nullptr;
      // Ids are lower case, so any case of the letters names the same document, as with papers.
      for (const PhotoSpec& spec : all_specs()) {
        // Options keeps this pointer, so the specs must outlive it.
        if (spec.id == lower(value)) options.spec = &spec;
      }
      if (options.spec == nullptr) {
        return usage(lang, TextKey::CliUnknownSpec, {value, valid_spec_ids()});
      }
    } else if (name == "--top" || name == "--chin") {
      const auto point = parse_point(value);
      if (!point) return usage(lang, TextKey::CliWantsPoint, {name, value});
      (name == "--top" ? top : chin) = point;
    } else if (name == "--online") {
      // Reached by "--online=" or an empty quoted word. --sheet needs no such test, as an empty
      // name has no extension and is refused for that.
      if (value.empty()) return usage(lang, TextKey::CliNeedsValue, {name});
      options.online_file = utf8_path(value);
    } else if (name == "--sheet") {
      const std::filesystem::path file = utf8_path(value);
      // Standard output has no extension to tell the format by: it gets the PDF.
      const auto kind = value == STDOUT_FILE ? std::optional(OutputKind::SheetPdf) : sheet_kind_of(file);
      if (!kind) return usage(lang, TextKey::CliSheetName, {value});
      options.sheet_file = file;
      options.sheet_kind = *kind;
    } else if (name == "--paper") {
      const Paper* found = find_paper(value);
      if (found == nullptr) return usage(lang, TextKey::CliUnknownPaper, {value, valid_paper_names()});
      paper = found->size;
    } else if (name == "--copies") {
      const auto copies = parse_count(value);
      if (!copies || *copies == 0) return usage(lang, TextKey::CliWantsCount, {name, value});
      options.copies = *copies;
    } else if (name == "--lang") {
      const auto chosen = parse_lang(value);
      if (!chosen) return usage(lang, TextKey::CliUnknownLanguage, {value, lang_codes(", ")});
      options.lang = *chosen;
    } else if (name == "--today") {
      if (!valid_date(value)) return usage(lang, TextKey::CliWantsDate, {value});
      options.today = std::string(value);
    } else if (name == "--out-dir") {
      if (value.empty()) return usage(lang, TextKey::CliNeedsValue, {name});
      options.out_dir = std::filesystem::path(value);
    } else if (name == "--make") {
      auto kinds = parse_make(value, lang);
      if (!kinds) return std::unexpected(kinds.error());
      make = std::move(*kinds);
    } else if (name == "--max-memory") {
      const auto bytes = parse_memory_size(value);
      if (!bytes || *bytes == 0) return usage(lang, TextKey::CliWantsSize, {value});
      options.max_memory = *bytes;
    } else if (name == "--handles") {
      if (value == handle_rule_name(HandleRule::Refined)) {
        options.handles = HandleRule::Refined;
      } else if (value == handle_rule_name(HandleRule::Box)) {
        options.handles = HandleRule::Box;
      } else {
        return usage(lang, TextKey::CliUnknownRule, {value});
      }
    } else if (name == "--jobs") {
      const auto jobs = parse_count(value);
      // The upper bound makes the narrowing cast below lossless.
      if (!jobs || *jobs == 0 || *jobs > std::numeric_limits<unsigned>::max()) {
        return usage(lang, TextKey::CliWantsCount, {name, value});
      }
      options.jobs = static_cast<unsigned>(*jobs);
    }
  }

  // Leaves before the checks on photos and outputs, so listing works without a photo; spec may
  // still be null here.
  if (options.command == Command::ListSpecs) return options;

  // The document must be settled before the next line, which asks it for its usual paper.
  if (options.spec == nullptr) options.spec = &default_spec();
  options.paper = paper.value_or(default_paper(*options.spec));
  // One handle without the other is an error, whichever was given.
  if (top.has_value() != chin.has_value()) return usage(lang, TextKey::CliTopAndChin);
  if (top) options.marks = HeadMarks{*top, *chin};

  if (options.out_dir) {
    // Named files and an output folder exclude each other; --make in turn is accepted only with
    // the folder.
    if (options.online_file || options.sheet_file) {
      return usage(lang, TextKey::CliNotWithOutDir);
    }
    options.make = make.value_or(std::vector{OutputKind::Online, OutputKind::SheetPdf});
  } else if (make) {
    return usage(lang, TextKey::CliMakeNeedsOutDir);
  }

  if (options.photos.empty()) return usage(lang, TextKey::CliNoPhoto);
  // Standard input can be read through only once. A "-" placed after "--" is the same string and
  // counts as well.
  if (std::count(options.photos.begin(), options.photos.end(), STDIN_PHOTO) > 1) {
    return usage(lang, TextKey::CliStdinOnce);
  }
  // Several photos into one named file would keep only whichever finished last.
  if (options.photos.size() > 1 && (options.online_file || options.sheet_file)) {
    return usage(lang, TextKey::CliOneFileOnePhoto);
  }
  // Compares the paths as written, without asking the file system. It also catches "-" given for
  // both outputs, which would mix two files in one stream.
  if (options.online_file && options.sheet_file && *options.online_file == *options.sheet_file) {
    return usage(lang, TextKey::CliSameFile);
  }
  return options;
}

// Only the language codes are spliced in; the other names and defaults are plain text, to be
// changed by hand together with the parser.
std::string help_text() {
  return R"(Usage: tavimoro-cli [options] PHOTO...
Turns portrait photos into passport, visa or ID photos. PHOTO '-' reads standard input.

  --spec ID            document, in any case (default us-passport); --list-specs shows them all
  --top X,Y --chin X,Y handles in pixels of the upright photo, both or neither
                       (default: placed from the face found)
  --handles RULE       refined (default): the handles go on the top of the hair and
                       the bottom of the chin where the photo shows them clearly;
                       box: from the face's box alone, as the desktop app proposes
  --online FILE        write the JPEG for online forms; '-' writes it to standard output
  --sheet FILE         write the print sheet: .pdf for a PDF, .jpg or .jpeg for a JPEG;
                       '-' writes the PDF to standard output
                       (with either on standard output the report goes to standard error)
  --paper NAME         4x6in | 5x7in | letter | a4 | 10x15cm (default: the document's usual paper)
  --copies N           copies on the sheet (default 99: as many as fit)
  --lang CODE          )" +
         lang_codes(" | ") + R"(, for messages and the sheet caption
  --today YYYY-MM-DD   date for the age check (default: today, UTC)
  --out-dir DIR        write each photo's outputs into DIR under their usual names, making DIR
                       first when it is missing (as mkdir -p); a later photo whose names are
                       taken gets them numbered (-2, -3, ...)
  --make LIST          with --out-dir: online, pdf, jpeg, comma-separated (default online,pdf)
  --jobs N             threads for all the work, photos side by side (default: number of cores)
  --max-memory SIZE    decoded photos held at once, such as 2G or 512M (default: a quarter of
                       the memory); a photo waits for room, one larger than SIZE runs alone
  --json               print the report as JSON Lines: one object per line and photo, also for
                       --list-specs (one per document)
  --list-specs         print the documents and their rules
  -h, --help           print this help
  --version            print the version

An output that would replace one of the photos is refused before any work, as is a JPEG or PDF
for standard output when that is a terminal. Errors go to standard error.

Exit status:
  0  all done
  1  a photo could not be opened
  2  usage error: nothing was read or written
  3  an output could not be written (this wins over 1 and 4)
  4  all written, but a photo needs a look: a finding says Problem, or no face
     was found and no handles were given (1 wins over this)
)";
}

}  // namespace tavimoro::cli
