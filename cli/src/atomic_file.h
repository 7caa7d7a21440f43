#pragma once
// Writes a whole file or nothing: the bytes go to a temporary file in the target's folder, are flushed
// to disk and then renamed over the target, so a failure never leaves a partial file and never
// destroys a file that was already there.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tavimoro::cli {

// The error is the operating system's text for the step that failed.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

}  // namespace tavimoro::cli
