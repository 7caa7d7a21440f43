#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tavimoro::cli {
namespace {

std::size_t terminal_width(std::FILE* stream) {
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string progress_text(std::size_t finished, std::size_t total, std::string_view current, std::size_t width) {
  std::string text(1, '[');
  text += std::to_string(finished) + "/" + std::to_string(total) + "] ";
  text += current;
  // One column short of the width, so the cursor never wraps onto a new line.
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && ++columns >= width) {
      text.resize(i);
      break;
    }
  }
  return text;
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled, std::size_t total)
    : stream_(stream), enabled_(enabled), total_(total) {}

void ProgressLine::show(std::size_t finished, std::string_view current) {
  if (!enabled_) return;
  const std::string text = progress_text(finished, total_, current, terminal_width(stream_));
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
