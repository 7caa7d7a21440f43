#pragma once
// Files that the program opens in places it does not control. Nothing here waits on a FIFO or a
// device, reads more than it was asked for, or, where another user could have planted one, follows a
// link. Linux in files_linux.cpp, Windows in files_windows.cpp; unlike the rest of the platform layer
// these need no window system, so the command-line tool and the fuzzers link them as well.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tavimoro::platform {

// Whether the last component of a path may be a link: a file in a folder that only its user can
// change may be; one in a folder others share may not.
enum class Links : std::uint8_t { Follow, Refuse };

enum class ReadFailure : std::uint8_t {
  Unavailable,  // missing, not permitted, a folder, or failing while being read
  NotRegular,   // a FIFO, a device, a socket (or, with Links::Refuse, a link): never read
  TooLarge,     // more than the bytes asked for
};

// The whole content of a regular file of at most max_bytes bytes. Never blocks on what it finds and
// never reads more than max_bytes + 1 bytes, whatever the file claims.
std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes,
                                                          Links links);

// Opens a regular file for appending, creating it (readable by others, as the user's files are) when
// it is missing, without waiting on what it finds. Returns a descriptor for write() and fsync(), or -1
// when the file cannot be opened or is no regular file.
int open_regular_file_for_append(const std::filesystem::path& file, Links links);

// Creates the folder with access for the user alone. One that exists already is accepted only when it
// is a folder itself (not a link to one), belongs to the user and is closed to everyone else. The
// parent must exist. The error is a short English text for the log.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

}  // namespace tavimoro::platform
