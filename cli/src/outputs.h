#pragma once
// Which files a photo's run writes, and where.
#include <cstddef>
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

struct PhotoPlan {
  std::vector<PlannedOutput> outputs;
  // Set when the photo's usual names were taken by an earlier photo of the batch: that photo.
  std::optional<std::string> numbered_after;
};

// --online and --sheet as given, or with --out-dir the desktop app's default names inside it. Photos
// whose names would clash with an earlier photo's, in argument order, put "-2", "-3"... after the
// name the desktop app proposes; one plan per photo of options.photos.
std::vector<PhotoPlan> plan_outputs(const Options& options);

// An output that is one of the command's photos (the same file, or the same path where it does not
// exist yet, as an earlier photo's output would make it): writing it would replace a photo, perhaps
// before it is read.
struct OutputOverInput {
  std::size_t writer;  // the photo whose output it is
  std::string output;
  std::size_t photo;  // the photo it would replace
};
std::optional<OutputOverInput> output_over_input(const Options& options, const std::vector<PhotoPlan>& plans);

// A file that two photos of the command would still both write, worded for the usage error.
std::optional<std::string> output_clash(const Options& options, const std::vector<PhotoPlan>& plans);

}  // namespace tavimoro::cli
