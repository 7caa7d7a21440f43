#pragma once
// What tavimoro-cli tells about one photo, as one line of JSON for scripts (JSON Lines: one object per
// photo, whatever their number) or as a few lines for people.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// One line of JSON without the final line feed; bytes of file names that are not UTF-8 become U+FFFD.
std::string report_json(const PhotoReport& report);

// A short block of lines, each ending in a line feed. Control characters of file names and other
// texts from outside are shown escaped, so none reaches the terminal.
std::string report_text(const PhotoReport& report);

// The text with every control character (C0, DEL and C1) written as \xNN, a backslash as \\, and
// bytes that are not UTF-8 as U+FFFD.
std::string terminal_text(std::string_view text);

// A float as the shortest decimal that reads back to it, so 0.1f prints as 0.1 and not 0.100000001.
double json_number(float value);

}  // namespace tavimoro::cli
