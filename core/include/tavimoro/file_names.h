#pragma once
// The names the program proposes for the files it saves.
#include <filesystem>
#include <string>
#include <string_view>

#include "tavimoro/specs.h"

namespace tavimoro {

// The name of the photo file without its last extension, from which the saved files are named: the
// part of the final path component before its last dot; the whole name when it has no dot, when its
// only dot is the first character, or for ".."; empty without a final component. Characters that are
// not valid UTF-8 become U+FFFD.
std::string photo_stem(const std::filesystem::path& path);

// The file name proposed for a saved photo or sheet, without extension: the letters and digits of any
// script, "-" and "_" of the stem (at most 40 of them), "-" and the spec id; the id alone when the
// stem keeps nothing.
std::string default_base_name(std::string_view stem, const PhotoSpec& spec);

// The paper's part of a sheet's file name: 4x6in, 5x7in, Letter, A4, 10x15cm.
std::string sheet_paper_name(PaperSize paper);

// A print sheet's file name: "<base>-print-<paper>.<extension>".
std::string sheet_file_name(std::string_view base, PaperSize paper, std::string_view extension);

}  // namespace tavimoro
