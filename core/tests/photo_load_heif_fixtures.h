#pragma once
// HEIC and AVIF files for the tests: encoded by heif-enc (libheif's example encoder), EXIF written by
// exiftool, and the few boxes neither tool writes (rotation, mirroring, grids, false sizes) put in
// by rewriting the file's 'meta' box.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "photo_load_fixtures.h"

namespace tavimoro::fixtures {

// Why the tools cannot run, or nothing when heif-enc and exiftool are both there.
std::optional<std::string> heif_tools_missing();

// heif-enc on a JPEG or PNG input (16-bit PNG gives a 10-bit file); extra arguments such as
// "-A" for AVIF or "-t", "64" for a thumbnail. Empty when the tool fails.
Bytes heif_enc(const Bytes& input, const std::vector<std::string>& args = {});
// Several inputs, each its own top-level image in one file, the first one primary.
Bytes heif_enc_many(const std::vector<Bytes>& inputs, const std::vector<std::string>& args = {});

// exiftool's tag assignments ("-Orientation#=6", "-DateTimeOriginal=2024:03:15 10:20:30") written into
// the file. Empty when the tool fails.
Bytes exiftool_write(const Bytes& file, const std::vector<std::string>& assignments);

// A HEIF file taken apart into its items and properties, and written back with every item's data
// laid out anew in one 'mdat' after the 'meta' box.
struct HeifFile {
  struct Item {
    std::uint32_t id = 0;
    std::string type;  // "hvc1", "av01", "grid", "Exif", ...
    bool hidden = false;
    std::string name;
    bool in_idat = false;
    Bytes data;                                         // the item's whole content
    std::vector<std::pair<bool, std::uint16_t>> props;  // (essential, 1-based index into properties)
  };
  struct Reference {
    std::string type;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
  };
  Bytes ftyp;  // the whole box
  std::uint32_t primary = 0;
  std::vector<Item> items;
  std::vector<Bytes> properties;  // whole boxes, in the 'ipco' order
  std::vector<Reference> references;

  static std::optional<HeifFile> parse(const Bytes& file);
  Bytes write() const;

  Item* item(std::uint32_t id);
  // Adds a property box to an item; returns its index.
  std::uint16_t add_property(std::uint32_t item, const Bytes& box, bool essential = true);
  // The first property of that type the item has, as a whole box.
  Bytes* property_of(std::uint32_t item, const std::string& type);
};

// A whole box, or a full box with its version and flags in front of the payload.
Bytes box(const std::string& type, const Bytes& payload);
Bytes full_box(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& payload);
// 'irot': turns anticlockwise by quarter turns; 'imir': axis 0 mirrors top-bottom, 1 left-right.
Bytes irot(int quarter_turns);
Bytes imir(int axis);
Bytes ispe(std::uint32_t width, std::uint32_t height);

// The primary image of the file turned and mirrored; the EXIF block, if any, stays as it is.
Bytes with_transform(const Bytes& file, std::optional<int> quarter_turns, std::optional<int> mirror_axis);
// The top-level images of the file (from heif_enc_many) as the tiles of a grid, row by row, which
// becomes the primary image; the tiles are hidden.
Bytes as_grid(const Bytes& file, std::uint8_t rows, std::uint8_t columns, std::uint32_t width, std::uint32_t height);
// The primary image's 'ispe' says another size than the coded data has.
Bytes with_claimed_size(const Bytes& file, std::uint32_t width, std::uint32_t height);

}  // namespace tavimoro::fixtures
