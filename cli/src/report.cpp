#include "report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "tavimoro/utf8.h"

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

bool report_ok(const PhotoReport& report) {
  if (!report.opened) return false;
  for (const OutputReport& output : report.outputs) {
    if (output.error) return false;
  }
  return true;
}

std::string report_json(const PhotoReport& report) {
  nlohmann::ordered_json json;
  json["file"] = report.file;
  const bool ok = report_ok(report);
  json["ok"] = ok;
  if (!ok) {
    json["error"] = report.error;
    json["log"] = report.log;
  }
  if (report.opened) {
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
    json["numbered_after"] = report.numbered_after ? nlohmann::ordered_json(*report.numbered_after) : nullptr;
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
  }
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string terminal_text(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      append_code_point(out, c);
    }
  }
  return out;
}

std::string report_text(const PhotoReport& report) {
  const std::string file = terminal_text(report.file);
  if (!report.opened) return file + ": " + report.error + " (" + terminal_text(report.log) + ")\n";
  std::string text = file + ": " + size_text(report.width, report.height);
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
  if (report.numbered_after) {
    text += "  numbered: the usual names are taken by " + terminal_text(*report.numbered_after) + "\n";
  }
  for (const OutputReport& output : report.outputs) {
    const std::string path = terminal_text(output.path);
    if (output.error) {
      text += "  could not write " + path + ": " + terminal_text(*output.error) + "\n";
    } else {
      text += "  wrote " + path + " (" + size_text(output.width, output.height) + " px, " +
              std::to_string(output.bytes) + " bytes)\n";
    }
  }
  if (!report_ok(report)) text += "  not done: " + report.error + "\n";
  return text;
}

}  // namespace tavimoro::cli
