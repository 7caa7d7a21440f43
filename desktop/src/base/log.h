#pragma once
// The process-wide logger: one line per record, "YYYY-MM-DD HH:MM:SSZ LEVEL message", written straight
// through under one lock so lines of different threads never interleave. Error, warning and info are
// written; debug and trace never.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tavimoro {

enum class LogLevel : std::uint8_t { Error, Warn, Info, Debug, Trace };

// A log file strictly larger than this at start is rotated to "old.log". A decimal million.
inline constexpr std::uintmax_t ROTATE_BYTES = 1'000'000;

// data_dir / "logs" / "tavimoro.log", computed anew on every call.
std::filesystem::path log_path();

// Renames the log file to "old.log" beside it when it is larger than ROTATE_BYTES; failures are ignored.
void rotate_log(const std::filesystem::path& log_file);

// Creates the folder, opens the file for appending and makes it the process-wide log. Only a regular
// file is taken, and a FIFO or a device is never waited on: when the file cannot be opened, or is
// something else, the logger stays installed without a file and drops every record.
void install_file_logger(const std::filesystem::path& log_file, platform::Links links = platform::Links::Follow);

// One formatted line, including its final line feed. Times before 1970 are written as 1970-01-01.
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level, std::string_view message);

void log_record(LogLevel level, std::string_view message);
inline void log_error(std::string_view message) { log_record(LogLevel::Error, message); }
inline void log_warn(std::string_view message) { log_record(LogLevel::Warn, message); }
inline void log_info(std::string_view message) { log_record(LogLevel::Info, message); }

// Every record is already on disk when log_record returns; this only exists for the crash path.
void flush_log();

// Writes one error line with async-signal-safe calls only; for the fatal-signal handler.
void log_error_from_signal(const char* message) noexcept;

}  // namespace tavimoro
