/*
 * Lists the photo documents in two forms, both walking all_specs() in its own order: aligned
 * columns for people and one JSON object per line for scripts. Columns are padded by character
 * count and not by bytes, since × and – take several bytes in UTF-8. The label column is measured
 * first because its width depends on the language; the others have fixed widths.
 */
#include "spec_list.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "i18n/translations.h"
#include "report.h"
#include "tavimoro/specs.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {
namespace {

// At most three decimals, trailing zeros dropped: 50.8, 34.925, 35.
std::string mm(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  std::string out = text;
  // This relies on %.3f always writing a point: 35.000 becomes "35." and then 35, whereas a text
  // of 100 without a point would shrink to 1.
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out;
}

std::size_t columns(const std::string& text) { return code_point_count(text); }

// A text that fills the column or is wider is neither cut nor followed by a space.
std::string padded(std::string text, std::size_t width) {
  const std::size_t used = columns(text);
  if (used < width) text.append(width - used, ' ');
  return text;
}

std::string online_text(const std::optional<OnlineLimits>& online) {
  if (!online) return "online: no limits";
  std::string text = "online: " + std::to_string(online->min_px);
  // A max_px of 0 means no upper bound: 600 and 0 give "600+ px wide", 600 and 1200 give "600–1200
  // px wide".
  text += online->max_px != 0 ? "–" + std::to_string(online->max_px) + " px wide" : "+ px wide";
  if (online->max_bytes != 0) text += ", at most " + std::to_string(online->max_bytes) + " bytes";
  return text;
}

}  // namespace

std::string spec_list_text(Lang lang) {
  std::size_t label_width = 0;
  for (const PhotoSpec& spec : all_specs()) label_width = std::max(label_width, columns(spec_label(lang, spec)));
  std::string text;
  for (const PhotoSpec& spec : all_specs()) {
    text += padded(std::string(spec.id), 13) + padded(spec_label(lang, spec), label_width + 2);
    text += padded(mm(spec.width_mm) + " × " + mm(spec.height_mm) + " mm", 17);
    text += padded("head " + mm(spec.head_min_mm) + "–" + mm(spec.head_max_mm) + " mm", 22);
    if (spec.eye_line_mm) {
      text += padded("eye line " + mm(spec.eye_line_mm->min_mm) + "–" + mm(spec.eye_line_mm->max_mm) + " mm", 28);
    } else {
      // The blank cell keeps the online column aligned.
      text += padded("", 28);
    }
    text += online_text(spec.online) + "\n";
  }
  return text;
}

std::string spec_list_json(Lang lang) {
  std::string lines;
  for (const PhotoSpec& spec : all_specs()) {
    nlohmann::ordered_json entry{{"id", spec.id},
                                 {"label", spec_label(lang, spec)},
                                 {"width_mm", json_number(spec.width_mm)},
                                 {"height_mm", json_number(spec.height_mm)},
                                 {"head_min_mm", json_number(spec.head_min_mm)},
                                 {"head_max_mm", json_number(spec.head_max_mm)}};
    entry["eye_line_mm"] = spec.eye_line_mm ? nlohmann::ordered_json::array({json_number(spec.eye_line_mm->min_mm),
                                                                             json_number(spec.eye_line_mm->max_mm)})
                                            : nlohmann::ordered_json(nullptr);
    // Limits go out as stored, so 0 in max_px or max_bytes means no limit here too.
    entry["online"] = spec.online ? nlohmann::ordered_json{{"max_bytes", spec.online->max_bytes},
                                                           {"min_px", spec.online->min_px},
                                                           {"max_px", spec.online->max_px}}
                                  : nlohmann::ordered_json(nullptr);
    lines += entry.dump() + "\n";
  }
  return lines;
}

}  // namespace tavimoro::cli
