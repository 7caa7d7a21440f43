/*
 * Checks parse_args from the outside: argument lists go in, and the tests compare the Options or
 * the UsageError message that comes back. Each parse gets the same invented environment from
 * DEFAULTS, so no result depends on the machine's language, date, processors or memory. parse uses
 * it unchanged, while parse_en swaps only the language, for tests that match English wording.
 * parse_memory_size and message_lang are also called directly. The tests share no state that
 * changes, so their order does not matter.
 */
#include "args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavimoro::cli {
namespace {

// The unsigned 3 matters: 3u << 30 is 3221225472, which fits in 32 unsigned bits but not in a
// signed int. 4u << 30 would already wrap to 0.
const Defaults DEFAULTS{Lang::Fr, "2026-01-02", 6, 3u << 30};

std::expected<Options, UsageError> parse(std::vector<std::string_view> args) { return parse_args(args, DEFAULTS); }

// The same with the messages in English, as the tests of their wording want them.
std::expected<Options, UsageError> parse_en(std::vector<std::string_view> args) {
  Defaults defaults = DEFAULTS;
  defaults.lang = Lang::En;
  return parse_args(args, defaults);
}

TEST(CliArgs, DefaultsComeFromTheSpecAndTheEnvironment) {
  const auto options = parse({"photo.jpg"});
  // ASSERT leaves the test here on failure, as the lines below read a value that would not exist;
  // the streamed message tells why the parse failed.
  ASSERT_TRUE(options) << options.error().message;
  EXPECT_EQ(options->command, Command::Run);
  EXPECT_EQ(options->spec, &default_spec());
  EXPECT_EQ(options->paper, PaperSize::Photo4x6);
  EXPECT_EQ(options->copies, 99u);
  EXPECT_EQ(options->lang, Lang::Fr);
  EXPECT_EQ(options->today, "2026-01-02");
  EXPECT_EQ(options->jobs, 6u);
  EXPECT_EQ(options->max_memory, 3u << 30);
  EXPECT_FALSE(options->marks);
  EXPECT_EQ(options->handles, HandleRule::Refined);
  EXPECT_FALSE(options->json);
  EXPECT_EQ(options->photos, std::vector<std::string>{"photo.jpg"});

  // The default paper follows the spec wherever --spec stands; an explicit --paper wins.
  EXPECT_EQ(parse({"a.jpg", "--spec", "eu-schengen"})->paper, PaperSize::Photo10x15);
  // --paper stands before --spec here, so a parser that set the default paper on meeting --spec
  // would overwrite Letter and fail.
  EXPECT_EQ(parse({"--paper", "LETTER", "--spec", "eu-schengen", "a.jpg"})->paper, PaperSize::Letter);
}

TEST(CliArgs, ReadsEveryOptionInBothSpellings) {
  // Values come both as a separate argument and after an equals sign. The chin's -3e2 shows that a
  // value may start with a minus and have an exponent, and that a handle outside any photo is
  // still accepted at this stage. The sheet's kind follows from its extension in any case, and
  // after "--" even -x.jpg is a photo.
  const auto options = parse({"--spec=uk-passport",
                              "--top",
                              "10.5,20",
                              "--chin=11,-3e2",
                              "--online",
                              "out/a.jpg",
                              "--sheet=b.JPEG",
                              "--paper",
                              "a4",
                              "--copies",
                              "4",
                              "--lang",
                              "de",
                              "--today",
                              "2024-02-29",
                              "--jobs=3",
                              "--handles=box",
                              "--max-memory=512M",
                              "--json",
                              "--",
                              "-x.jpg"});
  ASSERT_TRUE(options) << options.error().message;
  EXPECT_EQ(options->spec->id, "uk-passport");
  ASSERT_TRUE(options->marks);
  // Exact comparison is fine: 10.5, 20, 11 and -300 are all floats without rounding.
  EXPECT_EQ(options->marks->top.x, 10.5f);
  EXPECT_EQ(options->marks->top.y, 20.0f);
  EXPECT_EQ(options->marks->chin.x, 11.0f);
  EXPECT_EQ(options->marks->chin.y, -300.0f);
  EXPECT_EQ(options->online_file, std::filesystem::path("out/a.jpg"));
  EXPECT_EQ(options->sheet_file, std::filesystem::path("b.JPEG"));
  EXPECT_EQ(options->sheet_kind, OutputKind::SheetJpeg);
  EXPECT_EQ(options->paper, PaperSize::A4);
  EXPECT_EQ(options->copies, 4u);
  EXPECT_EQ(options->lang, Lang::De);
  EXPECT_EQ(options->today, "2024-02-29");
  EXPECT_EQ(options->jobs, 3u);
  EXPECT_EQ(options->handles, HandleRule::Box);
  EXPECT_EQ(options->max_memory, 512u << 20);
  EXPECT_TRUE(options->json);
  EXPECT_EQ(options->photos, std::vector<std::string>{"-x.jpg"});
}

// Ids are lower case; papers were already read in any case, so ids are too.
TEST(CliArgs, SpecIdsInAnyCase) {
  for (const std::string_view id : {"US-Passport", "us-passport", "US-PASSPORT"}) {
    const auto options = parse({"--spec", id, "a.jpg"});
    ASSERT_TRUE(options) << id;
    EXPECT_EQ(options->spec->id, "us-passport");
  }
  EXPECT_EQ(parse({"--spec", "CN-Visa", "a.jpg"})->spec->id, "cn-visa");
}

TEST(CliArgs, MemorySizesInBytesOrPowersOf1024) {
  // The unit letter may be followed by B or iB, and all spellings count in powers of 1024, so 1gb
  // is 2^30 and not 10^9. A B alone means bytes, but iB needs a letter before it. The last case is
  // 2^24 times 2^40, one more than 64 bits can hold: it must be refused, not wrap to 0.
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"123", 123},
      {"1500K", 1500u << 10},
      {"512M", 512u << 20},
      {"2G", std::uint64_t{2} << 30},
      {"2g", std::uint64_t{2} << 30},
      {"1GiB", std::uint64_t{1} << 30},
      {"1gb", std::uint64_t{1} << 30},
      {"3T", std::uint64_t{3} << 40},
      {"100B", 100},
      {"", std::nullopt},
      {"G", std::nullopt},
      {"iB", std::nullopt},
      {"1iB", std::nullopt},
      {"1.5G", std::nullopt},
      {"-1G", std::nullopt},
      {"2X", std::nullopt},
      {"2 G", std::nullopt},
      {"16777216T", std::nullopt},  // 2^64 bytes
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(parse_memory_size(text), bytes) << text;
}

TEST(CliArgs, OutDirMakesTheAskedOutputs) {
  const auto plain = parse({"--out-dir", "out", "a.jpg", "-"});
  ASSERT_TRUE(plain);
  // The "-" is kept among the photos and not taken for an option.
  EXPECT_EQ(plain->photos, (std::vector<std::string>{"a.jpg", "-"}));
  EXPECT_EQ(plain->make, (std::vector{OutputKind::Online, OutputKind::SheetPdf}));
  const auto chosen = parse({"--out-dir", "out", "--make", "jpeg,online,jpeg", "a.jpg"});
  ASSERT_TRUE(chosen);
  // The second jpeg is dropped, and the order is that of first mention, not that of the default
  // above.
  EXPECT_EQ(chosen->make, (std::vector{OutputKind::SheetJpeg, OutputKind::Online}));
}

TEST(CliArgs, HelpVersionAndListNeedNoPhoto) {
  EXPECT_EQ(parse({"-h"})->command, Command::Help);
  // Arguments are judged from left to right: the unknown option is met before --help and wins,
  // while in the next line --version comes first and the mistake after it does not count. The
  // message names the option without its "=1".
  EXPECT_EQ(parse_en({"a.jpg", "--bogus=1", "--help"}).error().message, "unknown option '--bogus'");
  EXPECT_EQ(parse({"--version", "--bogus"})->command, Command::Version);
  EXPECT_EQ(parse({"--list-specs", "--json"})->command, Command::ListSpecs);
}

TEST(CliArgs, RefusesWhatCannotBeDone) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message_part;
  };
  // Some rows hinge on small differences. "-1" after --copies is its value, not an unknown option.
  // "nan" is refused although number parsers often read it, and so is a trailing comma. 2025 is no
  // leap year, so its 29 February fails where that of 2024 passed above. 99999999999 does not fit
  // in 32 bits. In the row with --out-dir and --online, a.jpg is the value of --online and b.jpg
  // the only photo.
  const std::vector<Case> cases{
      {{}, "no photo given"},
      {{"--json"}, "no photo given"},
      {{"--spec", "xx", "a.jpg"}, "valid ids: us-passport, us-visa, ca-passport"},
      {{"--spec"}, "--spec needs a value"},
      {{"-v", "a.jpg"}, "unknown option '-v'"},
      {{"--top", "1,2", "a.jpg"}, "give both or neither"},
      {{"--chin", "1,2", "a.jpg"}, "give both or neither"},
      {{"--top", "1", "--chin", "1,2", "a.jpg"}, "--top wants X,Y"},
      {{"--top", "1,nan", "--chin", "1,2", "a.jpg"}, "--top wants X,Y"},
      {{"--top", "1,2,", "--chin", "1,2", "a.jpg"}, "--top wants X,Y"},
      {{"--sheet", "a.png", "a.jpg"}, "must end in .pdf, .jpg or .jpeg"},
      {{"--paper", "legal", "a.jpg"}, "choose from 4x6in, 5x7in, letter, a4, 10x15cm"},
      {{"--copies", "0", "a.jpg"}, "--copies wants"},
      {{"--copies", "-1", "a.jpg"}, "--copies wants"},
      {{"--copies", "2x", "a.jpg"}, "--copies wants"},
      {{"--lang", "it", "a.jpg"}, "unknown language 'it'"},
      {{"--today", "2025-02-29", "a.jpg"}, "--today wants"},
      {{"--today", "2025-1-01", "a.jpg"}, "--today wants"},
      {{"--jobs", "0", "a.jpg"}, "--jobs wants"},
      {{"--jobs", "99999999999", "a.jpg"}, "--jobs wants"},
      {{"--make", "online", "a.jpg"}, "--make only works with --out-dir"},
      {{"--out-dir", "o", "--make", "online,png", "a.jpg"}, "unknown output 'png'"},
      {{"--out-dir", "o", "--make", "", "a.jpg"}, "unknown output ''"},
      {{"--out-dir", "o", "--online", "a.jpg", "b.jpg"}, "cannot be combined with --out-dir"},
      {{"--online", "x.jpg", "a.jpg", "b.jpg"}, "for several photos use --out-dir"},
      {{"--online", "x.jpg", "--sheet", "x.jpg", "a.jpg"}, "name the same file"},
      {{"-", "a.jpg", "-"}, "can be read only once"},
      {{"--handles", "hair", "a.jpg"}, "unknown rule 'hair'; choose from refined, box"},
      {{"--max-memory", "0", "a.jpg"}, "--max-memory wants a size such as 2G or 512M, not '0'"},
      {{"--max-memory", "lots", "a.jpg"}, "--max-memory wants a size"},
  };
  for (const Case& c : cases) {
    const auto result = parse_en(c.args);
    // error() may be read only when there is no value, so a line accepted by mistake ends the test
    // here and the later cases do not run. A wrong message below only marks a failure and the loop
    // goes on.
    ASSERT_FALSE(result) << c.message_part;
    EXPECT_NE(result.error().message.find(c.message_part), std::string::npos)
        << "wanted '" << c.message_part << "' in '" << result.error().message << "'";
  }
}

// The environment's language, or the one --lang asks for anywhere on the line, even after the mistake.
TEST(CliArgs, UsageErrorsSpeakTheLanguageOfTheMessages) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"-v", "a.jpg"}, "option inconnue «\u00a0-v\u00a0»"},
      {{"-v", "a.jpg", "--lang", "de"}, "unbekannte Option „-v“"},
      {{"--lang=es", "--top", "1,2", "a.jpg"}, "--top y --chin van juntos: indica los dos o ninguno"},
      {{"--lang", "pt", "--copies", "0", "a.jpg"}, "--copies espera um número inteiro de pelo menos 1, não “0”"},
      {{"--lang", "en", "--lang", "xx", "a.jpg"}, "unknown language 'xx'; choose from en, es, fr, pt, de"},
      {{"--online", "x.jpg", "--", "--lang", "de"},
       "--online et --sheet désignent un seul fichier\u00a0; pour plusieurs photos, utilisez --out-dir"},
  };
  for (const Case& c : cases) {
    const auto result = parse(c.args);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
  // Photos named after "--" are no options.
  EXPECT_EQ(message_lang(std::vector<std::string_view>{"--", "--lang", "de"}, Lang::Fr), Lang::Fr);
}

}  // namespace
}  // namespace tavimoro::cli
