#include "outputs.h"

#include <map>

#include "tavimoro/file_names.h"

namespace tavimoro::cli {

std::string photo_stem(std::string_view photo) {
  if (photo == STDIN_PHOTO) return "";
  const std::string name = std::filesystem::path(photo).filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return name;
  return name.substr(0, dot);
}

namespace {

std::vector<PlannedOutput> named_outputs(const Options& options, const std::string& base) {
  std::vector<PlannedOutput> planned;
  const std::string sheet_base = base + "-print-" + std::string(sheet_paper_name(options.paper));
  for (OutputKind kind : options.make) {
    switch (kind) {
      case OutputKind::Online: planned.push_back({kind, *options.out_dir / (base + ".jpg")}); break;
      case OutputKind::SheetPdf: planned.push_back({kind, *options.out_dir / (sheet_base + ".pdf")}); break;
      case OutputKind::SheetJpeg: planned.push_back({kind, *options.out_dir / (sheet_base + ".jpg")}); break;
    }
  }
  return planned;
}

}  // namespace

std::vector<PhotoPlan> plan_outputs(const Options& options) {
  std::vector<PhotoPlan> plans(options.photos.size());
  if (!options.out_dir) {
    for (PhotoPlan& plan : plans) {
      if (options.online_file) plan.outputs.push_back({OutputKind::Online, *options.online_file});
      if (options.sheet_file) plan.outputs.push_back({options.sheet_kind, *options.sheet_file});
    }
    return plans;
  }
  // Every usual name is reserved first, so a numbered name never takes one a later photo has anyway.
  std::vector<std::string> usual;
  std::map<std::string, std::size_t> first_with;
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    usual.push_back(default_base_name(photo_stem(options.photos[i]), *options.spec));
    first_with.emplace(usual.back(), i);
  }
  std::map<std::string, std::size_t> taken = first_with;
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    std::string base = usual[i];
    const std::size_t first = first_with.at(base);
    if (first != i) {
      std::string numbered;
      for (int n = 2;; ++n) {
        numbered = base + "-" + std::to_string(n);
        if (taken.emplace(numbered, i).second) break;
      }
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
      const auto [at, inserted] = writers.emplace(output.path.lexically_normal(), photo);
      if (!inserted) {
        std::string message(1, '\'');
        message += at->second;
        message += "' and '" + photo + "' would both write " + output.path.string();
        return message;
      }
    }
  }
  return std::nullopt;
}

}  // namespace tavimoro::cli
