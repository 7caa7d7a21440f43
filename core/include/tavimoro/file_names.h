#pragma once
// The names the program proposes for the files it saves.
#include <string>
#include <string_view>

#include "tavimoro/specs.h"

namespace tavimoro {

// The file name proposed for a saved photo or sheet, without extension: the letters and digits of any
// script, "-" and "_" of the stem (at most 40 of them), "-" and the spec id; the id alone when the
// stem keeps nothing.
std::string default_base_name(std::string_view stem, const PhotoSpec& spec);

// The paper's part of a sheet's file name: 4x6in, 5x7in, Letter, A4, 10x15cm.
std::string sheet_paper_name(PaperSize paper);

}  // namespace tavimoro
