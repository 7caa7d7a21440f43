#pragma once
// What tavimoro-cli tells about one photo, as JSON for scripts or as a few lines for people.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  std::string file;  // as given on the command line
  bool ok = false;
  std::string error;  // !ok: the translated message
  std::string log;    // !ok: the English text behind it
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

nlohmann::ordered_json report_json(const PhotoReport& report);

// A short block of lines, each ending in a line feed.
std::string report_text(const PhotoReport& report);

// A float as the shortest decimal that reads back to it, so 0.1f prints as 0.1 and not 0.100000001.
double json_number(float value);

}  // namespace tavimoro::cli
