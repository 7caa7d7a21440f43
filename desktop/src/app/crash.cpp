#include "app/crash.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "i18n/translations.h"
#include "platform/platform.h"
#include "tavimoro/utf8.h"

namespace tavimoro {
namespace {

#ifdef _WIN32

// "fatal exception 0xC0000005" and the like, built without allocating: the heap may be what failed.
void fatal_exception_text(DWORD code, std::array<char, 32>& text) noexcept {
  static constexpr char HEX[] = "0123456789ABCDEF";
  static constexpr char PREFIX[] = "fatal exception 0x";
  std::size_t length = 0;
  for (const char c : std::string_view(PREFIX)) text[length++] = c;
  for (int shift = 28; shift >= 0; shift -= 4) text[length++] = HEX[(code >> shift) & 0xF];
  text[length] = '\0';
}

// An access violation, a stack overflow or any other failure that no code handles: one error line,
// the apology from a fresh start of the program (this process may have no heap or stack left to show
// a box with), then the end of the process, as without the filter. The filter runs on the failing
// thread; a stack overflow gets a guaranteed reserve for it below.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* failure) {
  std::array<char, 32> text{};
  fatal_exception_text(
      failure != nullptr && failure->ExceptionRecord != nullptr ? failure->ExceptionRecord->ExceptionCode : 0, text);
  log_error_from_signal(text.data());
  platform::run_crash_report_process();
  return EXCEPTION_EXECUTE_HANDLER;
}

#else

constexpr std::array FATAL_SIGNALS{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* fatal_signal_text(int signal_number) noexcept {
  switch (signal_number) {
    case SIGSEGV: return "fatal signal SIGSEGV";
    case SIGBUS: return "fatal signal SIGBUS";
    case SIGFPE: return "fatal signal SIGFPE";
    case SIGILL: return "fatal signal SIGILL";
    case SIGABRT: return "fatal signal SIGABRT";
    default: return "fatal signal";
  }
}

// Async-signal-safe only: no allocation, no lock, so no dialog of this process. The apology comes from
// a fresh start of the program, which shows it and ends.
void on_fatal_signal(int signal_number) {
  log_error_from_signal(fatal_signal_text(signal_number));
  platform::run_crash_report_process();
  // SA_RESETHAND has restored the default action and SA_NODEFER lets it act at once.
  ::raise(signal_number);
}

#endif

void show_apology() {
  const std::string text = crash_dialog_text(detect_lang(platform::os_language), log_path());
  if (!platform::show_warning("Tavimoro", text)) std::fprintf(stderr, "Tavimoro: %s\n", text.c_str());
}

thread_local bool terminating = false;

[[noreturn]] void on_terminate() noexcept {
  // A failure inside the report itself must not report again.
  if (!terminating) {
    terminating = true;
    try {
      crash_report(panic_text(std::current_exception()));
    } catch (...) {
    }
  }
  // End as std::terminate would, without the abort counting as a second failure in the log.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

#ifndef _WIN32
// A stack overflow leaves no stack to run the handler on.
alignas(16) std::array<char, 64 * 1024> signal_stack;
#endif

}  // namespace

std::string panic_text(const std::exception_ptr& failure) {
  std::string file = "unknown";
  unsigned line = 0;
  std::string message;
  // std::terminate called without an exception carries no text.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Panic& panic) {
      file = panic.where().file_name();
      line = panic.where().line();
      message = panic.what();
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
  }
  return "panic at " + file + ":" + std::to_string(line) + ": " + message;
}

std::string crash_dialog_text(Lang lang, const std::filesystem::path& log_file) {
  return std::string(tr(lang, TextKey::CrashApology)) + "\n\n" + path_utf8(log_file);
}

void crash_report(std::string_view message) noexcept {
  try {
    log_error(message);
    flush_log();
    show_apology();
  } catch (...) {
    // Out of memory while reporting: the log line, if written, is all there is.
  }
}

bool show_crash_report_if_asked() {
  if (!platform::started_as_crash_report()) return false;
  try {
    show_apology();
  } catch (...) {
    // Out of memory here too: the failing process has written its log line.
  }
  return true;
}

void install_panic_handler() {
  std::set_terminate(on_terminate);
#ifdef _WIN32
  // No Windows error dialog of its own besides ours; the stack reserve lets the filter run after an
  // overflow.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ULONG reserve = 64 * 1024;
  ::SetThreadStackGuarantee(&reserve);
  ::SetUnhandledExceptionFilter(on_unhandled_exception);
#else

  stack_t stack{};
  stack.ss_sp = signal_stack.data();
  stack.ss_size = signal_stack.size();
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : FATAL_SIGNALS) ::sigaction(signal_number, &action, nullptr);
#endif
}

std::thread start_thread(std::move_only_function<void()> body) {
  return std::thread([body = std::move(body)]() mutable {
    try {
      body();
    } catch (...) {
      crash_report(panic_text(std::current_exception()));
    }
    platform::end_thread();
  });
}

}  // namespace tavimoro
