// tavimoro-cli: the photo pipeline of the desktop app, for batches and scripts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "args.h"
#include "batch.h"
#include "i18n/translations.h"
#include "outputs.h"
#include "pipeline.h"
#include "progress.h"
#include "report.h"
#include "spec_list.h"
#include "tavimoro/checks.h"
#include "tavimoro/durable_write.h"
#include "system.h"
#include "tavimoro/version.h"
#include "tavimoro/workers.h"

namespace tavimoro::cli {
namespace {

// The message quotes what the command line held, which may carry control characters.
int usage_error(Lang lang, const std::string& message) {
  std::fprintf(stderr, "tavimoro-cli: %s\n%s\n", terminal_text(message).c_str(),
               std::string(tr(lang, TextKey::CliTryHelp)).c_str());
  return 2;
}

// The reports go to standard output, or to standard error when a file is written there. True when the
// whole text got through.
bool print(std::FILE* stream, const std::string& text) {
  const bool whole = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && whole && std::ferror(stream) == 0;
}

// Help, version and the list of documents: a full disk or a closed standard output is a failure too.
int print_answer(Lang lang, const std::string& text) {
  if (print(stdout, text)) return 0;
  const std::string reason = std::error_code(errno, std::generic_category()).message();
  std::fprintf(stderr, "tavimoro-cli: %s\n", fill_in(tr(lang, TextKey::CliStdoutUnwritable), {reason}).c_str());
  return 3;
}

// What can be told before any photo is read: files that two photos would both write, an output that
// would replace a photo, binary output onto a terminal; then the output folder is made, as mkdir -p
// would. The exit status when the run must not start.
std::optional<int> refuse_before_work(const Options& options, const std::vector<PhotoPlan>& plans) {
  const Lang lang = options.lang;
  if (const auto clash = output_clash(options, plans)) return usage_error(lang, *clash);
  if (const auto over = output_over_input(options, plans)) {
    return usage_error(lang, fill_in(tr(lang, TextKey::CliOutputIsPhoto), {over->output, options.photos[over->photo]}));
  }
  const bool file_on_stdout = options.online_file == STDOUT_FILE || options.sheet_file == STDOUT_FILE;
  if (file_on_stdout && is_terminal(stdout)) return usage_error(lang, std::string(tr(lang, TextKey::CliTerminal)));
  if (options.out_dir) {
    std::error_code error;
    std::filesystem::create_directories(*options.out_dir, error);
    if (!error && !std::filesystem::is_directory(*options.out_dir, error)) {
      error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
      const std::string message =
          fill_in(tr(lang, TextKey::CliOutDirFailed), {options.out_dir->string(), error.message()});
      std::fprintf(stderr, "tavimoro-cli: %s\n", terminal_text(message).c_str());
      return 3;
    }
  }
  return std::nullopt;
}

int run(const Options& options, const std::vector<PhotoPlan>& plans) {
  const std::size_t count = options.photos.size();
  const bool several = count > 1;
  const bool file_on_stdout = options.online_file == STDOUT_FILE || options.sheet_file == STDOUT_FILE;
  std::FILE* reports = file_on_stdout ? stderr : stdout;
  ProgressLine progress(stderr, several && !options.json && is_terminal(stderr), count);
  RunStatus status;
  MemoryBudget budget(options.max_memory);
  bool block_printed = false;

  BatchHooks hooks;
  hooks.process = [&](std::size_t index) {
    return process_photo(options, options.photos[index], plans[index], budget);
  };
  hooks.emit = [&](std::size_t, const PhotoReport& report) {
    status.add(report);
    progress.clear();
    if (options.json) {
      print(reports, report_json(report) + "\n");
      return;
    }
    // What went wrong goes to standard error, so that a report sent to a file still shows it.
    const TextReport text = report_text(report, options.lang);
    if (!text.out.empty()) {
      print(reports, (block_printed ? "\n" : "") + text.out);
      block_printed = true;
    }
    print(stderr, text.errors);
  };
  hooks.progress = [&](std::size_t finished, std::size_t last_started) {
    if (finished < count) progress.show(finished, terminal_text(options.photos[last_started]));
  };
  run_batch(count, options.jobs, hooks);
  progress.clear();

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    std::fprintf(stderr, "tavimoro-cli: %s\n",
                 fill_in(tr(options.lang, TextKey::CliStdoutUnwritable), {reason}).c_str());
    return 3;
  }
  return status.code();
}

int main_cli(int argc, char** argv) {
  prepare_process();
  const std::vector<std::string> arg_texts = utf8_arguments(argc, argv);
  const std::vector<std::string_view> args(arg_texts.begin(), arg_texts.end());
  // Ctrl+C or a stop leaves no hidden half-written output behind.
  remove_temporary_files_on_interrupt();
  const Defaults defaults{detect_lang(os_language), today_utc(), usable_cpu_count(), default_memory_budget()};
  const auto options = parse_args(args, defaults);
  if (!options) return usage_error(message_lang(args, defaults.lang), options.error().message);

  switch (options->command) {
    case Command::Help: return print_answer(options->lang, help_text());
    case Command::Version: return print_answer(options->lang, "tavimoro-cli " + std::string(VERSION) + "\n");
    case Command::ListSpecs:
      return print_answer(options->lang, options->json ? spec_list_json(options->lang) : spec_list_text(options->lang));
    case Command::Run: break;
  }
  const std::vector<PhotoPlan> plans = plan_outputs(*options);
  if (const auto refused = refuse_before_work(*options, plans)) return *refused;
  return run(*options, plans);
}

}  // namespace
}  // namespace tavimoro::cli

int main(int argc, char** argv) { return tavimoro::cli::main_cli(argc, argv); }
