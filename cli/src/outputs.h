#pragma once
// Which files a photo's run writes, and where.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"

namespace tavimoro::cli {

struct PlannedOutput {
  OutputKind kind;
  std::filesystem::path path;
};

// The photo's file name without its last extension, as the desktop app names its saves; empty for
// standard input, so the outputs fall back to the spec id alone.
std::string photo_stem(std::string_view photo);

// --online and --sheet as given, or with --out-dir the desktop app's default names inside it.
std::vector<PlannedOutput> plan_outputs(const Options& options, std::string_view photo);

// A file that two photos of the command would both write, worded for the usage error.
std::optional<std::string> output_clash(const Options& options);

}  // namespace tavimoro::cli
