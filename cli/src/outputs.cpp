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

std::vector<PlannedOutput> plan_outputs(const Options& options, std::string_view photo) {
  std::vector<PlannedOutput> planned;
  if (!options.out_dir) {
    if (options.online_file) planned.push_back({OutputKind::Online, *options.online_file});
    if (options.sheet_file) planned.push_back({options.sheet_kind, *options.sheet_file});
    return planned;
  }
  const std::string base = default_base_name(photo_stem(photo), *options.spec);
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

std::optional<std::string> output_clash(const Options& options) {
  std::map<std::filesystem::path, std::string_view> writers;
  for (const std::string& photo : options.photos) {
    for (const PlannedOutput& output : plan_outputs(options, photo)) {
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
