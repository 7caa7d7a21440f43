#pragma once
// Reading a photo file, or standard input, whole into memory under the desktop app's size limit.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tavimoro/photo_file.h"

namespace tavimoro::cli {

using tavimoro::MAX_PHOTO_FILE_BYTES;

struct ReadError {
  using Kind = PhotoFileError::Kind;  // never NotRegular: what is not a regular file is read as a stream
  Kind kind;
  std::string log;      // English, for the report's "log" field
  std::string os_text;  // the operating system's own text; empty for TooLarge
};

// Reads everything from an open descriptor, refusing more than limit bytes. Pipes and terminals are
// read to their end; a regular file larger than limit is refused before reading.
std::expected<std::vector<std::uint8_t>, ReadError> read_limited(int fd, std::uint64_t limit = MAX_PHOTO_FILE_BYTES);

// PHOTO as given on the command line: "-" reads standard input.
std::expected<std::vector<std::uint8_t>, ReadError> read_photo(std::string_view photo,
                                                               std::uint64_t limit = MAX_PHOTO_FILE_BYTES);

}  // namespace tavimoro::cli
