// tavimoro-cli: the photo pipeline of the desktop app, for batches and scripts.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "batch.h"
#include "outputs.h"
#include "pipeline.h"
#include "progress.h"
#include "report.h"
#include "spec_list.h"
#include "tavimoro/durable_write.h"
#include "tavimoro/version.h"
#include "tavimoro/workers.h"

namespace tavimoro::cli {
namespace {

// Outside a desktop session the interface language is the first entry of LANGUAGE, a colon-separated
// list of locale names.
Lang os_language() {
  const char* value = std::getenv("LANGUAGE");
  if (value == nullptr) return Lang::En;
  const std::string_view list(value);
  return lang_from_locale_name(list.substr(0, list.find(':')));
}

std::string today_utc() {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// The message quotes what the command line held, which may carry control characters.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "tavimoro-cli: %s\nTry 'tavimoro-cli --help'.\n", terminal_text(message).c_str());
  return 2;
}

// The reports go to standard output, or to standard error when a file is written there.
void print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void print(const std::string& text) { print(stdout, text); }

int run(const Options& options) {
  const std::size_t count = options.photos.size();
  const bool several = count > 1;
  const bool file_on_stdout = options.online_file == STDOUT_FILE || options.sheet_file == STDOUT_FILE;
  std::FILE* reports = file_on_stdout ? stderr : stdout;
  ProgressLine progress(stderr, several && !options.json && ::isatty(STDERR_FILENO) == 1, count);
  RunStatus status;
  const std::vector<PhotoPlan> plans = plan_outputs(options);
  MemoryBudget budget(options.max_memory);

  BatchHooks hooks;
  hooks.process = [&](std::size_t index) { return process_photo(options, options.photos[index], plans[index], budget); };
  hooks.emit = [&](std::size_t index, const PhotoReport& report) {
    status.add(report);
    progress.clear();
    if (options.json) {
      print(reports, report_json(report) + "\n");
    } else {
      if (index > 0) print(reports, "\n");
      print(reports, report_text(report));
    }
  };
  hooks.progress = [&](std::size_t finished, std::size_t last_started) {
    if (finished < count) progress.show(finished, terminal_text(options.photos[last_started]));
  };
  run_batch(count, options.jobs, hooks);
  progress.clear();

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("tavimoro-cli: could not write the report to standard output\n", stderr);
    return 3;
  }
  return status.code();
}

int main_cli(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // A reader of standard output that goes away shows as a failed write, not as a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C or a stop leaves no hidden half-written output behind.
  remove_temporary_files_on_interrupt();
  const Defaults defaults{detect_lang(os_language), today_utc(), usable_cpu_count(),
                          default_memory_budget()};
  const auto options = parse_args(args, defaults);
  if (!options) return usage_error(options.error().message);

  switch (options->command) {
    case Command::Help: print(help_text()); return 0;
    case Command::Version: print("tavimoro-cli " + std::string(VERSION) + "\n"); return 0;
    case Command::ListSpecs:
      print(options->json ? spec_list_json(options->lang) : spec_list_text(options->lang));
      return 0;
    case Command::Run: break;
  }
  if (const auto clash = output_clash(*options, plan_outputs(*options))) return usage_error(*clash);
  return run(*options);
}

}  // namespace
}  // namespace tavimoro::cli

int main(int argc, char** argv) { return tavimoro::cli::main_cli(argc, argv); }
