// The exports when memory runs out: a limit on the address space, set in a child process, stops the
// allocations at every step in turn. Whatever step fails, the export must say so; it must never hand
// back an empty or cut-off file as if it were the photo.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "address_space.h"
#include "tavimoro/online.h"
#include "tavimoro/sheet.h"
#include "test_images.h"

namespace tavimoro {
namespace {

using testing::ChildOutcome;
using testing::run_with_room;
using testing::SANITIZED;

using Export = std::function<std::expected<std::vector<std::uint8_t>, std::string>()>;

// A file of the kind asked for, complete: a whole JPEG, or a whole PDF around a whole JPEG.
bool whole_file(const std::vector<std::uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  const bool jpeg = text.starts_with("\xFF\xD8") && text.ends_with("\xFF\xD9");
  const bool pdf = text.starts_with("%PDF-1.4\n") && text.ends_with("%%EOF\n") &&
                   text.find("\nstream\n\xFF\xD8") != std::string::npos &&
                   text.find("\xFF\xD9\nendstream") != std::string::npos;
  return jpeg || pdf;
}

struct Outcome {
  enum Kind { Written, Refused, Broken, Crashed } kind;
  std::string error;
};

// The export in a child whose address space may grow by `room` bytes at most.
Outcome export_with_room(const Export& run, std::uint64_t room) {
  const ChildOutcome outcome = run_with_room(room, [&](std::string& error) {
    const auto result = run();
    if (!result) error = result.error();
    return result ? (whole_file(*result) ? Outcome::Written : Outcome::Broken) : Outcome::Refused;
  });
  if (!outcome.exit_code) return {Outcome::Crashed, outcome.text};
  return {static_cast<Outcome::Kind>(*outcome.exit_code), outcome.text};
}

RgbImage portrait() { return light_noise_image(700, 900, 7); }

TEST(ExportMemory, RunningOutAtAnyStepIsAnErrorNeverABrokenFile) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' own reservations do not fit under an address-space limit";
  const RgbImage source = portrait();
  const HeadMarks marks{{350, 150}, {350, 600}};
  const PhotoSpec& us = *spec_by_id("us-passport");
  const std::string caption = "Print at 100%";
  struct Case {
    const char* name;
    Export run;
    std::uint64_t most_room;  // enough for the whole export
    const char* encoder_error;
  };
  const std::vector<Case> cases{
      {"online",
       [&]() -> std::expected<std::vector<std::uint8_t>, std::string> {
         auto online = export_online_jpeg(source, us, marks);
         if (!online) return std::unexpected(online.error());
         return std::move(online->bytes);
       },
       7u << 20, "out of memory while encoding the JPEG"},
      {"sheet jpeg",
       [&] { return export_sheet(source, us, marks, PaperSize::Photo4x6, 2, SheetFormat::Jpeg, caption); }, 21u << 19,
       "out of memory while encoding the sheet JPEG"},
      {"sheet pdf", [&] { return export_sheet(source, us, marks, PaperSize::Photo4x6, 2, SheetFormat::Pdf, caption); },
       21u << 19, "out of memory while encoding the sheet JPEG"},
  };
  for (const Case& c : cases) {
    std::map<std::string, int> errors;
    bool written = false;
    for (std::uint64_t room = 0; room <= c.most_room; room += 160u << 10) {
      const Outcome outcome = export_with_room(c.run, room);
      ASSERT_NE(outcome.kind, Outcome::Broken) << c.name << " with " << room << " bytes of room";
      ASSERT_NE(outcome.kind, Outcome::Crashed) << c.name << " with " << room << " bytes: " << outcome.error;
      if (outcome.kind == Outcome::Refused) ++errors[outcome.error];
      written = written || outcome.kind == Outcome::Written;
    }
    EXPECT_TRUE(written) << c.name << ": never had room enough";
    // The encoder's own failure was among those met: the case that used to save an empty file.
    EXPECT_TRUE(errors.contains(c.encoder_error)) << c.name;
  }
}

}  // namespace
}  // namespace tavimoro
