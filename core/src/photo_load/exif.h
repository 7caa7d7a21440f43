#pragma once
// The two EXIF fields the loader uses, read from the whole file in memory.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavimoro {

struct ExifFields {
  int orientation = 0;                      // 1 to 8 from IFD0, or 0 when absent or out of range
  std::optional<std::string> capture_date;  // YYYY-MM-DD
};

// Finds the EXIF block of a TIFF, JPEG, PNG, HEIF or WebP file. Any trouble (no block, a damaged
// one, a library exception) only leaves the fields empty.
ExifFields read_exif(std::span<const std::uint8_t> bytes);
// The same from an EXIF block alone, starting at its TIFF header, as a container's decoder hands it over.
ExifFields read_exif_block(std::span<const std::uint8_t> tiff);

// "YYYY:MM:DD HH:MM:SS" (at least 19 characters, every field digits) becomes "YYYY-MM-DD".
std::optional<std::string> capture_date_from(std::string_view date_time);

}  // namespace tavimoro
