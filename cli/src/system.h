#pragma once
// What the command-line tool asks the operating system; the rest of the tool is the same everywhere.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "i18n/lang.h"

namespace tavimoro::cli {

// Once at start: standard input, output and error carry bytes unchanged (JPEG and PDF go through the
// first two; every text ends its lines with a line feed alone, as on Linux), and
// a reader of standard output that goes away shows as a failed write, not as a silent end.
void prepare_process();

// The command-line arguments after the program's name, in UTF-8. Windows hands them over as wide text;
// the narrow argv there would be in the ANSI code page.
std::vector<std::string> utf8_arguments(int argc, char** argv);

bool is_terminal(std::FILE* stream);

// Columns of the terminal behind `stream`; 80 when it does not say.
std::size_t terminal_width(std::FILE* stream);

// Physical memory of the machine; none when the system does not say.
std::optional<std::uint64_t> physical_memory_bytes();

// Which file a name leads to: two names of one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// None when the name leads to nothing.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// The user's interface language: Windows' user setting; elsewhere the first entry of LANGUAGE, a
// colon-separated list of locale names.
Lang os_language();

}  // namespace tavimoro::cli
