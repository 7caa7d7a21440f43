/*
 * Decides which files each photo writes, then tests that list for two dangers: two photos writing
 * one path, and an output landing on an input. plan_outputs returns one plan per photo in argument
 * order, and both checks use a plan's index to look up options.photos, so they must get the same
 * options the plans were made from. output_clash compares paths as text only, while
 * output_over_input also asks the disk which file a path leads to. Nothing here creates or changes
 * a file.
 */
#include "outputs.h"

#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "i18n/translations.h"
#include "report.h"
#include "system.h"
#include "tavimoro/file_names.h"
#include "tavimoro/utf8.h"

namespace tavimoro::cli {

// The qualified call is needed: inside this namespace the plain name would find this function
// first and hide the library's.
std::string photo_stem(std::string_view photo) {
  return photo == STDIN_PHOTO ? "" : tavimoro::photo_stem(utf8_path(photo));
}

namespace {

// Needs options.out_dir to be set, since it is dereferenced for each kind; plan_outputs calls this
// only after its branch without a folder has returned.
std::vector<PlannedOutput> named_outputs(const Options& options, const std::string& base) {
  std::vector<PlannedOutput> planned;
  for (OutputKind kind : options.make) {
    const OutputFormat& format = output_format(kind);
    const std::string name = format.sheet ? sheet_file_name(base, options.paper, format.extension)
                                          : base + "." + std::string(format.extension);
    planned.push_back({kind, *options.out_dir / name});
  }
  return planned;
}

}  // namespace

std::vector<PhotoPlan> plan_outputs(const Options& options) {
  std::vector<PhotoPlan> plans(options.photos.size());
  if (!options.out_dir) {
    // The same paths go into every plan here, so two photos with one online_file are caught later
    // by output_clash, not in this loop.
    for (PhotoPlan& plan : plans) {
      if (options.online_file) plan.outputs.push_back({OutputKind::Online, *options.online_file});
      if (options.sheet_file) plan.outputs.push_back({options.sheet_kind, *options.sheet_file});
    }
    return plans;
  }
  // Every usual name is reserved first, so a numbered name never takes one a later photo has anyway.
  std::vector<std::string> usual;
  usual.reserve(options.photos.size());
  std::unordered_map<std::string, std::size_t> first_with;
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    usual.push_back(default_base_name(photo_stem(options.photos[i]), *options.spec));
    // emplace leaves an existing entry alone, so the index stays that of the earliest photo with
    // the name, the one that keeps it unnumbered.
    first_with.emplace(usual.back(), i);
    taken.insert(usual.back());
  }
  // Each usual name counts on from where its last numbered photo stopped, so a batch of thousands of
  // same-named photos (every camera's IMG_0001.JPG) costs one step per photo, not one per earlier photo.
  std::unordered_map<std::string, unsigned> next_number;
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    std::string base = usual[i];
    const std::size_t first = first_with.at(base);
    if (first != i) {
      unsigned& number = next_number.try_emplace(base, 2).first->second;
      std::string numbered;
      // insert both tests and claims the name. With usual names a, a, a-2 and a, the second photo
      // finds a-2 reserved and gets a-3, and the fourth starts at 4 and gets a-4.
      do {
        numbered = base + "-" + std::to_string(number++);
      } while (!taken.insert(numbered).second);
      base = std::move(numbered);
      plans[i].numbered_after = options.photos[first];
    }
    plans[i].outputs = named_outputs(options, base);
  }
  return plans;
}

std::optional<std::string> output_clash(const Options& options, const std::vector<PhotoPlan>& plans) {
  std::map<std::filesystem::path, std::string_view> writers;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const std::string& photo = options.photos[i];
    for (const PlannedOutput& output : plans[i].outputs) {
      // Normalizing makes out/./a.jpg and out/a.jpg one key, but links and relative against
      // absolute spellings stay distinct. A refused emplace leaves the earlier photo in the map,
      // so the message names it first.
      const auto [at, inserted] = writers.emplace(output.path.lexically_normal(), photo);
      if (!inserted) return fill_in(tr(options.lang, TextKey::CliBothWrite), {at->second, photo, output.path.string()});
    }
  }
  return std::nullopt;
}

namespace {

struct FileIdentityHash {
  // Multiplying the device before mixing in the file number keeps equal file numbers on two
  // devices from giving the same hash input.
  std::size_t operator()(const FileIdentity& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.device) * 0x9E3779B97F4A7C15u ^ id.file);
  }
};

std::optional<FileIdentity> identity(const std::filesystem::path& file) { return file_identity(file); }

// The path with links of its existing part resolved, as the file it will be once written.
std::filesystem::path resolved(const std::filesystem::path& file) {
  std::error_code error;
  auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
  return error ? file.lexically_normal() : path;
}

}  // namespace

std::optional<OutputOverInput> output_over_input(const Options& options, const std::vector<PhotoPlan>& plans) {
  std::unordered_map<FileIdentity, std::size_t, FileIdentityHash> by_identity;
  std::unordered_map<std::string, std::size_t> by_path;
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    const std::string& photo = options.photos[i];
    if (photo == STDIN_PHOTO) continue;
    if (const auto id = identity(photo)) by_identity.emplace(*id, i);
    by_path.emplace(resolved(photo).string(), i);
  }
  for (std::size_t i = 0; i < plans.size(); ++i) {
    for (const PlannedOutput& output : plans[i].outputs) {
      if (output.path == STDOUT_FILE) continue;
      std::optional<std::size_t> input;
      // Identity is tried first because it sees through different spellings of one file. The
      // resolved path is the fallback when no input matched that way, as for a file that does not
      // exist yet.
      if (const auto id = identity(output.path)) {
        if (const auto at = by_identity.find(*id); at != by_identity.end()) input = at->second;
      }
      if (!input) {
        if (const auto at = by_path.find(resolved(output.path).string()); at != by_path.end()) input = at->second;
      }
      if (input) return OutputOverInput{i, output.path.string(), *input};
    }
  }
  return std::nullopt;
}

}  // namespace tavimoro::cli
