#pragma once
// Reading a photo file whole into memory under the size limit of the program, the one way the
// desktop app and the command-line tool read a photo by its name.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavimoro {

// The largest photo file read: 80 MiB. One byte more is refused like a file that is not a photo.
inline constexpr std::uint64_t MAX_PHOTO_FILE_BYTES = 83'886'080;

struct PhotoFileError {
  enum class Kind : std::uint8_t {
    Unopenable,  // missing, no permission, a name the system refuses
    NotRegular,  // a folder, a pipe, a device
    TooLarge,    // over the limit
    Failed,      // a read that failed after opening
  } kind;
  std::string os_text;  // the operating system's own text, in UTF-8; empty for NotRegular and TooLarge
};

// Opens `path` without waiting (a pipe or device is refused, never read), checks on the opened file
// that it is a regular file within `limit` bytes, and reads it to its end: a file that grew since it
// was measured is read on, and refused once past the limit. On Windows the name is used as wide text
// and others may go on reading, writing or deleting the file meanwhile, as Explorer expects.
std::expected<std::vector<std::uint8_t>, PhotoFileError> read_photo_file(const std::filesystem::path& path,
                                                                         std::uint64_t limit = MAX_PHOTO_FILE_BYTES);

}  // namespace tavimoro
