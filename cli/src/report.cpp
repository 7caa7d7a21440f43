/*
 * Turns a filled PhotoReport into one line of JSON or into indented lines for people, and holds
 * the text helpers they need. Both forms take success from report_ok, so they cannot disagree
 * about a photo. The JSON carries names as they are, plus an escaped copy where the bytes are not
 * UTF-8; the text form passes names through terminal_text and collects failures in a string of
 * their own. Its translated sentences are templates whose gaps fill_in closes.
 */
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "i18n/translations.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {
namespace {

nlohmann::ordered_json point_json(Point point) {
  return nlohmann::ordered_json::array({json_number(point.x), json_number(point.y)});
}

nlohmann::ordered_json marks_json(HeadMarks marks) {
  return {{"top", point_json(marks.top)}, {"chin", point_json(marks.chin)}};
}

// The largest float has 39 digits before the point; with a sign, the point and the one digit the
// callers ask for that makes 42 characters, well inside the buffer.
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
  // JSON has no number for infinity or NaN, so both go out as 0.
  if (!std::isfinite(value)) return 0;
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  // Reading the short text back gives the double nearest to that decimal, which the JSON writer
  // can print just as short; a plain cast would keep the float's rounding error visible.
  double wide = 0;
  std::from_chars(text, end, wide);
  return wide;
}

// An opened photo with no outputs counts as ok, since the loop then finds no error.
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
  if (!is_valid_utf8(report.file)) json["file_bytes"] = escaped_bytes(report.file);
  const bool ok = report_ok(report);
  json["ok"] = ok;
  if (!ok) {
    json["error"] = report.error;
    json["log"] = report.log;
  }
  // A photo that did not open has only its name, ok, error and log in the object, so a script must
  // look at ok before it reads the other keys.
  if (report.opened) {
    json["width"] = report.width;
    json["height"] = report.height;
    // An absent value is written as null, here and below, so the key is there for each opened
    // photo.
    json["capture_date"] = report.capture_date ? nlohmann::ordered_json(*report.capture_date) : nullptr;
    json["faces"] = report.faces;
    json["marks"] = marks_json(report.marks);
    json["given_marks"] = report.given_marks ? marks_json(*report.given_marks) : nullptr;
    json["auto_marks"] = marks_json(report.auto_marks);
    json["auto_rules"] = {{"top", std::string(handle_rule_name(report.auto_top_rule))},
                          {"chin", std::string(handle_rule_name(report.auto_chin_rule))}};
    json["tilt"] = json_number(report.tilt);
    json["spec"] = report.spec;
    json["findings"] = nlohmann::ordered_json::array();
    for (const FindingReport& finding : report.findings) {
      json["findings"].push_back(
          {{"kind", finding.kind}, {"severity", finding.severity}, {"message", finding.message}});
    }
    json["numbered_after"] = report.numbered_after ? nlohmann::ordered_json(*report.numbered_after) : nullptr;
    json["outputs"] = nlohmann::ordered_json::array();
    for (const OutputReport& output : report.outputs) {
      nlohmann::ordered_json entry{{"path", output.path}};
      if (!is_valid_utf8(output.path)) entry["path_bytes"] = escaped_bytes(output.path);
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
  // The -1 keeps the object on one line. The replace handler is needed because names may hold bad
  // bytes, on which the default handler throws.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// On Windows the backslash separates a path's folders, and a file name there holds no control
// character to be mistaken for an escape: it is shown as it is.
#ifdef _WIN32
constexpr bool BACKSLASH_IS_SEPARATOR = true;
#else
constexpr bool BACKSLASH_IS_SEPARATOR = false;
#endif

std::string terminal_text(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    // The test is on whole code points, so bytes 0x80 to 0x9F inside a longer character are left
    // alone. Nothing above 0x9F gets into this branch, which is why two hex digits are enough: the
    // escape character 0x1B becomes \x1B.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else if (c == '\\' && !BACKSLASH_IS_SEPARATOR) {
      out += "\\\\";
    } else {
      append_code_point(out, c);
    }
  }
  return out;
}

// Unlike in terminal_text, control characters stay as they are, being valid UTF-8; only the
// backslash and bad bytes change.
std::string escaped_bytes(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    // U+FFFD itself is three bytes; a replacement for a bad byte moves on by one.
    if (c == REPLACEMENT_CHARACTER && pos - start == 1) {
      const auto byte = static_cast<unsigned char>(text[start]);
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else if (c == '\\') {
      // Doubling keeps the text reversible: a name that really holds the four characters \x41
      // comes out as \\x41 and cannot be taken for an escaped byte.
      out += "\\\\";
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string fill_in(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = text.find("{}", pos);
    // With no {} left, at is npos and the length npos - pos is still at least that of the rest, so
    // the tail is copied whole before the loop ends.
    out.append(text.substr(pos, at - pos));
    if (at == std::string_view::npos) break;
    // A {} beyond the last value is dropped: "{} of {}" with the single value 3 gives "3 of ".
    // Only the template is searched, so a {} inside a value stays as it is.
    if (value != values.end()) out.append(*value++);
    pos = at + 2;
  }
  return out;
}

namespace {

std::string_view severity_word(Lang lang, std::string_view severity) {
  if (severity == "Good") return tr(lang, TextKey::CliGood);
  if (severity == "Warning") return tr(lang, TextKey::CliWarning);
  if (severity == "Problem") return tr(lang, TextKey::CliProblem);
  return severity;
}

// The severities of a language side by side in a column as wide as the longest and one space.
std::string severity_cell(Lang lang, std::string_view severity) {
  std::size_t width = 0;
  for (TextKey key : {TextKey::CliGood, TextKey::CliWarning, TextKey::CliProblem}) {
    width = std::max(width, code_point_count(tr(lang, key)));
  }
  std::string cell(severity_word(lang, severity));
  // With a longest word of 7 characters, one of 4 gets 4 spaces. An unlisted severity may be
  // longer than the column; min then keeps the unsigned subtraction from wrapping and leaves one
  // space.
  cell.append(width + 1 - std::min(width, code_point_count(cell)), ' ');
  return cell;
}

}  // namespace

TextReport report_text(const PhotoReport& report, Lang lang) {
  const std::string file = terminal_text(report.file);
  TextReport text;
  if (!report.opened) {
    // A file that cannot be opened is told in the system's words, which the log text repeats.
    const bool log_adds = report.log.find(report.error) == std::string::npos;
    text.errors = file + ": " + report.error + (log_adds ? " (" + terminal_text(report.log) + ")" : "") + "\n";
    return text;
  }
  std::string& out = text.out;
  out = file + ": " + size_text(report.width, report.height);
  if (report.capture_date) out += ", " + fill_in(tr(lang, TextKey::CliTaken), {*report.capture_date});
  out += "\n";
  out += "  " + fill_in(tr(lang, TextKey::CliFacesFound), {std::to_string(report.faces)}) + "\n";
  out += "  " +
         fill_in(tr(lang, TextKey::CliHandles),
                 {point_text(report.marks.top), point_text(report.marks.chin), fixed(report.tilt, 1)}) +
         "\n";
  // The extra line appears only if some coordinate differs from the handle in use; otherwise it
  // would repeat the line above.
  if (report.given_marks &&
      (report.given_marks->top.x != report.marks.top.x || report.given_marks->top.y != report.marks.top.y ||
       report.given_marks->chin.x != report.marks.chin.x || report.given_marks->chin.y != report.marks.chin.y)) {
    out += "  " +
           fill_in(tr(lang, TextKey::CliHandlesMoved),
                   {point_text(report.given_marks->top), point_text(report.given_marks->chin)}) +
           "\n";
  }
  out += "  " + fill_in(tr(lang, TextKey::CliChecksFor), {report.spec}) + "\n";
  for (const FindingReport& finding : report.findings) {
    out += "    " + severity_cell(lang, finding.severity) + finding.message + "\n";
  }
  if (report.numbered_after) {
    out += "  " + fill_in(tr(lang, TextKey::CliNumbered), {terminal_text(*report.numbered_after)}) + "\n";
  }
  for (const OutputReport& output : report.outputs) {
    const std::string path = terminal_text(output.path);
    if (output.error) {
      text.errors +=
          file + ": " + fill_in(tr(lang, TextKey::CliCouldNotWrite), {path, terminal_text(*output.error)}) + "\n";
    } else {
      out += "  " +
             fill_in(tr(lang, TextKey::CliWrote),
                     {path, size_text(output.width, output.height), std::to_string(output.bytes)}) +
             "\n";
    }
  }
  // An opened photo is not ok only when an output failed, so this line closes the list of failed
  // outputs above.
  if (!report_ok(report)) text.errors += file + ": " + fill_in(tr(lang, TextKey::CliNotDone), {report.error}) + "\n";
  return text;
}

}  // namespace tavimoro::cli
