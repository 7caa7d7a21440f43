#pragma once
// The one way the program writes a file: whole or not at all, and on disk before it says so. The
// settings, the command-line tool and the desktop saves all go through it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavimoro {

// A regular file, or a name that does not exist yet, is written to a temporary file in the target's
// folder, flushed to disk and renamed over the target; the folder is then flushed too. A failure leaves
// an existing file as it was and no temporary file behind. A symbolic link is followed, and the file it
// leads to is replaced (beside itself, so the link stays a link); a link that leads nowhere yet creates
// the file it names. A character device, a FIFO or another special file is written straight into, since
// replacing it would put a regular file in its place. A folder is refused.
//
// A file that is replaced keeps its permissions, and its owner and group as far as the process may
// give them. The first write into a folder also removes what writes killed on the way left there:
// temporary files of this naming whose process no longer runs and that no one is writing.
//
// The error is the operating system's own text for the step that failed ("No such file or directory").
std::expected<void, std::string> write_file_durably(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

// The same through a temporary file of a fixed name in the target's folder, created or truncated, so
// that a leftover of an interrupted write is reused instead of piling up.
std::expected<void, std::string> write_file_durably(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::string_view temporary_name);

// For a program with no other use for SIGINT and SIGTERM (the command-line tool): either signal
// removes the temporary files of the writes under way and then ends the process as the signal would
// have, so that its caller sees the usual status (128 + the signal's number, in a shell). Files
// already written stay. Does nothing on Windows.
void remove_temporary_files_on_interrupt();

}  // namespace tavimoro
