#pragma once
// What tavimoro-cli tells about one photo, as one line of JSON for scripts (JSON Lines: one object per
// photo, whatever their number) or as a few lines for people.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/lang.h"
#include "tavimoro/geom.h"
#include "tavimoro/refine.h"

namespace tavimoro::cli {

struct FindingReport {
  std::string kind;      // as the enumeration spells it: "FaceFound"
  std::string severity;  // "Good", "Warning", "Problem"
  std::string message;   // translated
};

struct OutputReport {
  std::string path;
  std::optional<std::string> error;  // set when the file could not be written
  std::uint64_t bytes = 0;
  std::uint32_t width = 0;  // pixels of the picture in the file
  std::uint32_t height = 0;
};

struct PhotoReport {
  std::string file;     // as given on the command line
  bool opened = false;  // read, decoded and checked; the fields below error and log are set
  std::string error;    // not ok: the translated message
  std::string log;      // not ok: the English text behind it
  // In a batch whose usual names clash: the earlier photo that keeps them, this one's outputs being
  // numbered.
  std::optional<std::string> numbered_after;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> capture_date;
  unsigned faces = 0;
  HeadMarks marks;
  std::optional<HeadMarks> given_marks;  // --top and --chin as given, before they were kept inside the photo
  HeadMarks auto_marks;
  HandleRule auto_top_rule = HandleRule::Box;  // which rule placed each automatic handle
  HandleRule auto_chin_rule = HandleRule::Box;
  float tilt = 0;
  std::string spec;
  std::vector<FindingReport> findings;
  std::vector<OutputReport> outputs;
};

// Opened, and every output asked for written.
bool report_ok(const PhotoReport& report);

// One line of JSON without the final line feed. A file name that is not UTF-8 shows with U+FFFD in
// "file" (or "path"), and as the bytes escaped (escaped_bytes) in "file_bytes" (or "path_bytes").
std::string report_json(const PhotoReport& report);

// The report for people, in the language given: `out` the short block of what was found and written,
// `errors` one line per thing that went wrong, each naming the photo, for standard error. Every line
// ends in a line feed; control characters of file names and other texts from outside are shown
// escaped, so none reaches the terminal.
struct TextReport {
  std::string out;
  std::string errors;
};
TextReport report_text(const PhotoReport& report, Lang lang = Lang::En);

// The text with each {} replaced by the next of values, in order; for the translated texts.
std::string fill_in(std::string_view text, std::initializer_list<std::string_view> values);

// The text as valid UTF-8 from which its bytes can be had back: what is UTF-8 stays, a backslash is
// doubled and every other byte is written \xNN.
std::string escaped_bytes(std::string_view text);

// The text with every control character (C0, DEL and C1) written as \xNN, a backslash as \\, and
// bytes that are not UTF-8 as U+FFFD.
std::string terminal_text(std::string_view text);

// A float as the shortest decimal that reads back to it, so 0.1f prints as 0.1 and not 0.100000001.
double json_number(float value);

}  // namespace tavimoro::cli
