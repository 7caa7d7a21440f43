#pragma once
// The crash report, and the panic handler that sends every unrecoverable failure to it.
#include <exception>
#include <filesystem>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "i18n/lang.h"

namespace tavimoro {

// Our own failure: it records where it was thrown, so the panic text can name the place.
class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

// "panic at {file}:{line}: {message}". Only a Panic knows its place; anything else is "unknown:0" with
// its what(), or no message when it is no std::exception.
std::string panic_text(const std::exception_ptr& failure);

// The apology in lang, two line feeds, the log file's path.
std::string crash_dialog_text(Lang lang, const std::filesystem::path& log_file);

// For a failure the program cannot recover from, from any thread: the message goes to the log at error
// level, then the apology in the environment's language (never the message) to a blocking message box,
// or to standard error when no box can be shown. Does not end the process.
void crash_report(std::string_view message) noexcept;

// Once, at start: an uncaught exception or std::terminate on any thread goes to crash_report and then
// ends the process. A fatal signal writes one error line, has the program started again to show the
// apology (see show_crash_report_if_asked), waits for that to end and takes its default action.
void install_panic_handler();

// First thing in main: when this process was started by a fatal signal's handler, shows the apology
// (the failing process has logged the signal already) and returns true; the caller then ends.
bool show_crash_report_if_asked();

// A thread whose body may fail: an exception escaping it goes to crash_report and ends only this thread.
std::thread start_thread(std::move_only_function<void()> body);

}  // namespace tavimoro
