// tavimoro-cli: the photo pipeline of the desktop app, for batches and scripts.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "args.h"
#include "batch.h"
#include "outputs.h"
#include "pipeline.h"
#include "progress.h"
#include "spec_list.h"
#include "tavimoro/version.h"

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

int usage_error(const std::string& message) {
  std::fprintf(stderr, "tavimoro-cli: %s\nTry 'tavimoro-cli --help'.\n", message.c_str());
  return 2;
}

// File names may hold bytes that are not UTF-8; they are shown with replacement characters.
std::string dumped(const nlohmann::ordered_json& json) {
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int run(const Options& options) {
  const std::size_t count = options.photos.size();
  const bool several = count > 1;
  ProgressLine progress(stderr, several && !options.json && ::isatty(STDERR_FILENO) == 1, count);
  RunStatus status;

  if (options.json && several) print("[");
  BatchHooks hooks;
  hooks.process = [&](std::size_t index) { return process_photo(options, options.photos[index]); };
  hooks.emit = [&](std::size_t index, const PhotoReport& report) {
    status.add(report);
    progress.clear();
    if (!options.json) {
      if (index > 0) print("\n");
      print(report_text(report));
    } else if (several) {
      std::string item = dumped(report_json(report));
      // Indented one level more, as an element of the array.
      for (std::size_t at = item.find('\n'); at != std::string::npos; at = item.find('\n', at + 1)) {
        item.insert(at + 1, "  ");
      }
      print((index > 0 ? ",\n  " : "\n  ") + item);
    } else {
      print(dumped(report_json(report)) + "\n");
    }
  };
  hooks.progress = [&](std::size_t finished, std::size_t last_started) {
    if (finished < count) progress.show(finished, options.photos[last_started]);
  };
  run_batch(count, options.jobs, hooks);
  progress.clear();
  if (options.json && several) print("\n]\n");

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("tavimoro-cli: could not write the report to standard output\n", stderr);
    return 3;
  }
  return status.code();
}

int main_cli(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const Defaults defaults{detect_lang(os_language), today_utc(), std::thread::hardware_concurrency()};
  const auto options = parse_args(args, defaults);
  if (!options) return usage_error(options.error().message);

  switch (options->command) {
    case Command::Help: print(help_text()); return 0;
    case Command::Version: print("tavimoro-cli " + std::string(VERSION) + "\n"); return 0;
    case Command::ListSpecs:
      print(options->json ? dumped(spec_list_json(options->lang)) + "\n" : spec_list_text(options->lang));
      return 0;
    case Command::Run: break;
  }
  if (const auto clash = output_clash(*options)) return usage_error(*clash);
  return run(*options);
}

}  // namespace
}  // namespace tavimoro::cli

int main(int argc, char** argv) { return tavimoro::cli::main_cli(argc, argv); }
