#include "report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavimoro::cli {
namespace {

nlohmann::ordered_json point_json(Point point) {
  return nlohmann::ordered_json::array({json_number(point.x), json_number(point.y)});
}

nlohmann::ordered_json marks_json(HeadMarks marks) {
  return {{"top", point_json(marks.top)}, {"chin", point_json(marks.chin)}};
}

std::string fixed(float value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(value));
  return text;
}

std::string point_text(Point point) {
  std::string text(1, '(');
  text += fixed(point.x, 1) + ", " + fixed(point.y, 1) + ")";
  return text;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

}  // namespace

double json_number(float value) {
  if (!std::isfinite(value)) return 0;
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  double wide = 0;
  std::from_chars(text, end, wide);
  return wide;
}

nlohmann::ordered_json report_json(const PhotoReport& report) {
  nlohmann::ordered_json json;
  json["file"] = report.file;
  json["ok"] = report.ok;
  if (!report.ok) {
    json["error"] = report.error;
    json["log"] = report.log;
    return json;
  }
  json["width"] = report.width;
  json["height"] = report.height;
  json["capture_date"] = report.capture_date ? nlohmann::ordered_json(*report.capture_date) : nullptr;
  json["faces"] = report.faces;
  json["marks"] = marks_json(report.marks);
  json["auto_marks"] = marks_json(report.auto_marks);
  json["auto_rules"] = {{"top", std::string(handle_rule_name(report.auto_top_rule))},
                        {"chin", std::string(handle_rule_name(report.auto_chin_rule))}};
  json["tilt"] = json_number(report.tilt);
  json["spec"] = report.spec;
  json["findings"] = nlohmann::ordered_json::array();
  for (const FindingReport& finding : report.findings) {
    json["findings"].push_back({{"kind", finding.kind}, {"severity", finding.severity}, {"message", finding.message}});
  }
  json["outputs"] = nlohmann::ordered_json::array();
  for (const OutputReport& output : report.outputs) {
    nlohmann::ordered_json entry{{"path", output.path}};
    if (output.error) {
      entry["error"] = *output.error;
    } else {
      entry["bytes"] = output.bytes;
      entry["width"] = output.width;
      entry["height"] = output.height;
    }
    json["outputs"].push_back(std::move(entry));
  }
  return json;
}

std::string report_text(const PhotoReport& report) {
  if (!report.ok) return report.file + ": " + report.error + " (" + report.log + ")\n";
  std::string text = report.file + ": " + size_text(report.width, report.height);
  if (report.capture_date) text += ", taken " + *report.capture_date;
  text += "\n";
  text += "  faces found: " + std::to_string(report.faces) + "\n";
  text += "  handles: top " + point_text(report.marks.top) + ", chin " + point_text(report.marks.chin) +
          ", tilt " + fixed(report.tilt, 1) + "°\n";
  text += "  checks for " + report.spec + ":\n";
  for (const FindingReport& finding : report.findings) {
    std::string severity = finding.severity;
    severity.resize(8, ' ');
    text += "    " + severity + finding.message + "\n";
  }
  for (const OutputReport& output : report.outputs) {
    if (output.error) {
      text += "  could not write " + output.path + ": " + *output.error + "\n";
    } else {
      text += "  wrote " + output.path + " (" + size_text(output.width, output.height) + " px, " +
              std::to_string(output.bytes) + " bytes)\n";
    }
  }
  return text;
}

}  // namespace tavimoro::cli
