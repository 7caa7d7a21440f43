#pragma once
// The POSIX calls the desktop tests make for scratch folders, in their Windows form.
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
