#pragma once
// The one-line progress display on a terminal: "[done/total] current file", redrawn in place.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tavimoro::cli {

class ProgressLine {
 public:
  // Draws nothing unless enabled; stream is where the line goes (standard error).
  ProgressLine(std::FILE* stream, bool enabled, std::size_t total);
  void show(std::size_t finished, std::string_view current);
  // Removes the line so that a report can be printed on a clean line; the next show draws it again.
  void clear();

 private:
  std::FILE* stream_;
  bool enabled_;
  std::size_t total_;
  bool drawn_ = false;
};

// The line itself, cut to fit width columns (counting each UTF-8 character as one column).
std::string progress_text(std::size_t finished, std::size_t total, std::string_view current, std::size_t width);

}  // namespace tavimoro::cli
