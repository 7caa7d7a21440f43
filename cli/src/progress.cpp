/*
 * Draws and wipes one status line: show cuts the text to the terminal's current width on each
 * call, and drawn_ lets clear write nothing when no line stands.
 */
#include "progress.h"

#include "system.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {
std::string progress_text(std::size_t finished, std::size_t total, std::string_view current, std::size_t width) {
  std::string text(1, '[');
  text += std::to_string(finished) + "/" + std::to_string(total) + "] ";
  text += current;
  // One column short of the width, so the cursor never wraps onto a new line.
  return std::string(first_code_points(text, width > 0 ? width - 1 : 0));
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled, std::size_t total)
    : stream_(stream), enabled_(enabled), total_(total) {}

void ProgressLine::show(std::size_t finished, std::string_view current) {
  if (!enabled_) return;
  const std::string text = progress_text(finished, total_, current, terminal_width(stream_));
  // Back to column one, then erase to the end of the line, so a shorter text leaves no tail of a
  // longer one.
  std::fprintf(stream_, "\r\033[K%s", text.c_str());
  std::fflush(stream_);
  drawn_ = true;
}

void ProgressLine::clear() {
  if (!enabled_ || !drawn_) return;
  std::fputs("\r\033[K", stream_);
  std::fflush(stream_);
  drawn_ = false;
}

}  // namespace tavimoro::cli
