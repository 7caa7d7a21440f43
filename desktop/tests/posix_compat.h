#pragma once
// What the desktop tests take from the system, the same on Linux and Windows: mkdtemp for scratch
// folders, the system's text for a missing file, a path as it stands in the settings' JSON.
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavimoro::testing {

// As the program shows it: Windows' text without its line break and full stop.
inline std::string missing_file_text() {
#ifdef _WIN32
  std::string text = std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()).message();
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
#else
  return "No such file or directory";
#endif
}

// The folder's UTF-8 name with its backslashes doubled, as JSON writes it.
inline std::string json_text(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  std::string text;
  for (const char8_t c : name) {
    if (c == u8'\\') text += '\\';
    text += static_cast<char>(c);
  }
  return text;
}

}  // namespace tavimoro::testing

#ifdef _WIN32
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// Replaces the trailing XXXXXX of the pattern and creates that folder, as mkdtemp does.
inline char* mkdtemp(char* pattern) {
  std::string text(pattern);
  if (text.size() < 6 || text.compare(text.size() - 6, 6, "XXXXXX") != 0) return nullptr;
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = text.size() - 6; i < text.size(); ++i) text[i] = LETTERS[random() % 36];
    std::error_code error;
    if (std::filesystem::create_directory(text, error)) {
      text.copy(pattern, text.size());
      return pattern;
    }
  }
  return nullptr;
}
#endif
