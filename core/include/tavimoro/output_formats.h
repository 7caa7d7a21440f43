#pragma once
// The files the program saves, one row each: the photo for online forms and the print sheet as PDF or
// JPEG. The desktop app, the command-line tool and the sheet export all read them from this table.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tavimoro/sheet.h"

namespace tavimoro {

enum class OutputKind : std::uint8_t { Online, SheetPdf, SheetJpeg };

struct OutputFormat {
  OutputKind kind;
  std::string_view make_name;        // the command line's word for it (--make)
  std::string_view extension;        // of the proposed file name, without the dot
  std::string_view type_name;        // the save dialog's name of the file type
  std::optional<SheetFormat> sheet;  // how a sheet is encoded; none for the online photo
};

inline constexpr std::array<OutputFormat, 3> OUTPUT_FORMATS{{
    {OutputKind::Online, "online", "jpg", "JPEG", std::nullopt},
    {OutputKind::SheetPdf, "pdf", "pdf", "PDF", SheetFormat::Pdf},
    {OutputKind::SheetJpeg, "jpeg", "jpg", "JPEG", SheetFormat::Jpeg},
}};

// Each row stands at its kind's place, so a kind finds its row by number.
static_assert([] {
  for (std::size_t i = 0; i < OUTPUT_FORMATS.size(); ++i)
    if (static_cast<std::size_t>(OUTPUT_FORMATS[i].kind) != i) return false;
  return true;
}());

inline constexpr const OutputFormat& output_format(OutputKind kind) {
  return OUTPUT_FORMATS[static_cast<std::size_t>(kind)];
}

// The print sheet's row for an encoding.
inline constexpr const OutputFormat& sheet_output(SheetFormat format) {
  return output_format(format == SheetFormat::Pdf ? OutputKind::SheetPdf : OutputKind::SheetJpeg);
}

}  // namespace tavimoro
