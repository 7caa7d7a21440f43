#pragma once
// The one UTF-8 walker of the program: file names, labels, progress lines and environment values all
// step through text with it.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavimoro {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the UTF-8 character at pos and moves pos past it. A malformed or truncated sequence, an
// overlong form or a surrogate gives U+FFFD and moves on by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// True when the whole text decodes without a replacement, that is it is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// The number of characters, a malformed byte counting as one.
std::size_t code_point_count(std::string_view text);

// The first `count` characters of the text, never cutting one in two.
std::string_view first_code_points(std::string_view text, std::size_t count);

// The bytes with every sequence that is not valid UTF-8 replaced by U+FFFD: file names are bytes on
// Linux, and what reaches the screen or a proposed name must be UTF-8.
std::string valid_utf8(std::string_view bytes);

// Appends the character in UTF-8; a value that is no character (a surrogate, or past U+10FFFF) appends
// U+FFFD.
void append_code_point(std::string& out, char32_t c);

// A file name given as UTF-8 text (a command-line argument, a setting). A narrow std::string would be
// read in the ANSI code page on Windows; on Linux the bytes are the name as they are.
std::filesystem::path utf8_path(std::string_view text);

// The name as UTF-8 text: on Linux its bytes as they are, on Windows converted from wide text.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace tavimoro
