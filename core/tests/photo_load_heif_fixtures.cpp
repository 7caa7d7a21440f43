/*
 * Makes HEIF test files in two ways: by running heif-enc or exiftool on temporary files, and by
 * editing the boxes of a finished file in memory. The tool functions write their input into a
 * scratch folder, run the program and read the result back; a failed run gives empty bytes. The
 * editing functions parse a file into items, properties and references, change those and write a
 * new file from them. Items are linked by id and properties by 1-based position, so the property
 * list is appended to or changed in place, not reordered.
 */
#include "photo_load_heif_fixtures.h"

#include "photo_load_host_tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace tavimoro::fixtures {
namespace {

namespace fs = std::filesystem;

// Runs one of the tools with its output thrown away; true when it exits with 0.
bool run(const std::string& tool, const std::vector<std::string>& args) {
  // A tool that is not found counts as a failed run, so callers have one failure to handle.
  const auto program = host_program(tool);
  return program && run_host_program(*program, args).status == 0;
}

// A folder of its own for one tool run, removed afterwards.
struct Scratch {
  // Stays empty when the folder could not be made; callers test for that before they build paths
  // from it.
  fs::path folder;
  Scratch() {
#ifdef _WIN32
    const fs::path made = fs::temp_directory_path() / ("tavimoro-heif-" + std::to_string(std::random_device{}()));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so one made by somebody
    // else is neither used nor removed later.
    if (fs::create_directory(made, error)) folder = made;
#else
    std::string pattern = (fs::temp_directory_path() / "tavimoro-heif-XXXXXX").string();
    // mkdtemp puts the real name over the X's in pattern itself, which is why folder is set after
    // the call.
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
#endif
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

bool write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that could not be opened reads as empty, which callers of the tool functions see as
  // failure.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A JPEG or a PNG, by its signature: heif-enc goes by the name.
const char* extension_of(const Bytes& input) { return !input.empty() && input[0] == 0xFF ? ".jpg" : ".png"; }

// HEIF fields are big-endian. Higher bits are dropped: 0x12345 is stored as 23 45.
void put16(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void put32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}
// The type must have at least four characters; the first four are copied, without a terminator.
void put_type(Bytes& out, const std::string& type) { out.insert(out.end(), type.begin(), type.begin() + 4); }

// A big-endian cursor over [at, end). A read that would pass the end returns 0, leaves the
// position alone and clears ok, which nothing sets again, so a run of reads can be checked once
// afterwards.
struct Reader {
  const Bytes& bytes;
  std::size_t at;
  std::size_t end;
  bool ok = true;

  std::uint64_t read(int size) {
    if (at + static_cast<std::size_t>(size) > end) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    // Bytes 01 02 give 0x0102, 258. A size of 0 reads nothing and gives 0, which the optional
    // 'iloc' fields rely on.
    for (int i = 0; i < size; ++i) v = v << 8 | bytes[at++];
    return v;
  }
  std::string type() {
    if (at + 4 > end) {
      ok = false;
      return "";
    }
    std::string t(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    at += 4;
    return t;
  }
};

// Positions in the file rather than a copy, so they mean something only together with the bytes
// they were found in.
struct RawBox {
  std::string type;
  std::size_t start = 0;    // of the header
  std::size_t payload = 0;  // of the content
  std::size_t end = 0;
};

// The boxes in [at, end); 32-bit sizes, or 0 for "to the end".
std::vector<RawBox> children(const Bytes& bytes, std::size_t at, std::size_t end) {
  std::vector<RawBox> found;
  while (at + 8 <= end) {
    Reader r{bytes, at, end};
    std::uint64_t size = r.read(4);
    const std::string type = r.type();
    if (size == 0) size = end - at;
    // A size below 8 cannot cover the header and would stall the walk. It also covers 1, the mark
    // of a 64-bit size. The boxes found so far are still returned.
    if (size < 8 || at + size > end) break;
    // A box at 24 with size 20 has its payload at 32 and its end at 44, where the next one starts.
    found.push_back({type, at, at + 8, at + static_cast<std::size_t>(size)});
    at += static_cast<std::size_t>(size);
  }
  return found;
}

// The result points into the given vector, so that vector has to outlive it; of several boxes with
// one type the first is taken.
const RawBox* find(const std::vector<RawBox>& boxes, const std::string& type) {
  for (const RawBox& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

}  // namespace

std::optional<std::string> heif_tools_missing() {
  for (const char* tool : {"heif-enc", "exiftool"})
    if (!host_program(tool)) return std::string(tool) + " is not installed (see dev.sh)";
  return std::nullopt;
}

Bytes heif_enc_many(const std::vector<Bytes>& inputs, const std::vector<std::string>& args) {
  Scratch scratch;
  if (scratch.folder.empty()) return {};
  std::vector<std::string> argv = args;
  // The output name has to agree with the codec, which "-A" among the caller's arguments switches
  // to AVIF.
  const bool avif = std::find(args.begin(), args.end(), "-A") != args.end();
  const fs::path output = scratch.folder / (avif ? "out.avif" : "out.heic");
  argv.insert(argv.end(), {"-o", host_path(output)});
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The index keeps the names apart (in0.jpg, in1.png), and the inputs go on the command line in
    // the caller's order.
    const fs::path input = scratch.folder / ("in" + std::to_string(i) + extension_of(inputs[i]));
    if (!write_file(input, inputs[i])) return {};
    argv.push_back(host_path(input));
  }
  if (!run("heif-enc", argv)) return {};
  return read_file(output);
}

Bytes heif_enc(const Bytes& input, const std::vector<std::string>& args) { return heif_enc_many({input}, args); }

Bytes exiftool_write(const Bytes& file, const std::vector<std::string>& assignments) {
  Scratch scratch;
  if (scratch.folder.empty()) return {};
  const fs::path path = scratch.folder / "photo.heic";
  if (!write_file(path, file)) return {};
  // With -overwrite_original exiftool leaves no backup copy and the result is under the same path,
  // which is read back below.
  std::vector<std::string> argv = {"-q", "-overwrite_original"};
  argv.insert(argv.end(), assignments.begin(), assignments.end());
  argv.push_back(host_path(path));
  if (!run("exiftool", argv)) return {};
  return read_file(path);
}

Bytes box(const std::string& type, const Bytes& payload) {
  Bytes out;
  // The size counts the 8 header bytes too: a 4-byte payload gives 12.
  put32(out, static_cast<std::uint32_t>(payload.size() + 8));
  put_type(out, type);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes full_box(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& payload) {
  Bytes content;
  // Version in the top byte, flags in the lower 24 bits; the mask keeps flags out of the version.
  // Version 2 with flags 1 gives 02 00 00 01.
  put32(content, std::uint32_t{version} << 24 | (flags & 0xFFFFFF));
  content.insert(content.end(), payload.begin(), payload.end());
  return box(type, content);
}

// The mask wraps whole turns: 5 becomes 1 and -1 becomes 3.
Bytes irot(int quarter_turns) { return box("irot", {static_cast<std::uint8_t>(quarter_turns & 3)}); }
Bytes imir(int axis) { return box("imir", {static_cast<std::uint8_t>(axis & 1)}); }

Bytes ispe(std::uint32_t width, std::uint32_t height) {
  Bytes payload;
  put32(payload, width);
  put32(payload, height);
  return full_box("ispe", 0, 0, payload);
}

// The order matters: 'iinf' creates the items, and only then can 'iloc' give them data and 'ipma'
// their properties, both by id.
std::optional<HeifFile> HeifFile::parse(const Bytes& file) {
  HeifFile heif;
  const auto top = children(file, 0, file.size());
  const RawBox* ftyp = find(top, "ftyp");
  const RawBox* meta = find(top, "meta");
  if (ftyp == nullptr || meta == nullptr) return std::nullopt;
  heif.ftyp.assign(file.begin() + static_cast<std::ptrdiff_t>(ftyp->start),
                   file.begin() + static_cast<std::ptrdiff_t>(ftyp->end));
  // 'meta' is a full box, so its children start after 4 bytes of version and flags.
  const auto in_meta = children(file, meta->payload + 4, meta->end);
  const RawBox* pitm = find(in_meta, "pitm");
  const RawBox* iinf = find(in_meta, "iinf");
  const RawBox* iloc = find(in_meta, "iloc");
  const RawBox* iprp = find(in_meta, "iprp");
  if (pitm == nullptr || iinf == nullptr || iloc == nullptr || iprp == nullptr) return std::nullopt;
  // Optional, as is 'iref': it is needed only when an item's data is stored there.
  const RawBox* idat = find(in_meta, "idat");

  Reader p{file, pitm->payload, pitm->end};
  const auto pitm_version = p.read(1);
  p.read(3);
  heif.primary = static_cast<std::uint32_t>(p.read(pitm_version == 0 ? 2 : 4));

  Reader i{file, iinf->payload, iinf->end};
  const auto iinf_version = i.read(1);
  i.read(3);
  // The count is read just to step over it; the entries are found by walking the boxes that
  // follow.
  i.read(iinf_version == 0 ? 2 : 4);
  for (const RawBox& infe : children(file, i.at, iinf->end)) {
    Reader e{file, infe.payload, infe.end};
    const auto version = e.read(1);
    const auto flags = e.read(3);
    // Entries before version 2 have no four-character item type, which the rest of the code goes
    // by.
    if (version < 2) return std::nullopt;
    Item item;
    item.id = static_cast<std::uint32_t>(e.read(version == 2 ? 2 : 4));
    e.read(2);
    item.type = e.type();
    item.hidden = (flags & 1) != 0;
    while (e.at < e.end && file[e.at] != 0) item.name.push_back(static_cast<char>(file[e.at++]));
    heif.items.push_back(item);
  }

  Reader l{file, iloc->payload, iloc->end};
  const auto version = l.read(1);
  l.read(3);
  // Four sizes of 4 bits each: 0x4400 means 4-byte offsets, 4-byte lengths, no base offset and no
  // index.
  const auto sizes = l.read(2);
  const int offset_size = static_cast<int>(sizes >> 12), length_size = static_cast<int>((sizes >> 8) & 15);
  const int base_size = static_cast<int>((sizes >> 4) & 15),
            index_size = version >= 1 ? static_cast<int>(sizes & 15) : 0;
  const auto count = l.read(version < 2 ? 2 : 4);
  for (std::uint64_t n = 0; n < count && l.ok; ++n) {
    const auto id = static_cast<std::uint32_t>(l.read(version < 2 ? 2 : 4));
    // The construction method: 0 counts offsets from the start of the file, 1 from the start of
    // the 'idat' content. Version 0 has no such field.
    const auto method = version >= 1 ? l.read(2) & 15 : 0;
    l.read(2);
    const auto base = l.read(base_size);
    const auto extents = l.read(2);
    // The extents of an item are joined here, so that write can store each item as a single
    // extent.
    Bytes data;
    for (std::uint64_t x = 0; x < extents; ++x) {
      l.read(index_size);
      const auto offset = base + l.read(offset_size);
      auto length = l.read(length_size);
      std::size_t origin = 0, limit = file.size();
      if (method == 1) {
        if (idat == nullptr) return std::nullopt;
        origin = idat->payload;
        limit = idat->end;
      }
      if (length == 0) length = limit - origin - offset;
      if (origin + offset + length > limit) return std::nullopt;
      const auto from = file.begin() + static_cast<std::ptrdiff_t>(origin + offset);
      data.insert(data.end(), from, from + static_cast<std::ptrdiff_t>(length));
    }
    // An entry for an id that 'iinf' did not list is dropped.
    if (Item* item = heif.item(id)) {
      item->data = std::move(data);
      item->in_idat = method == 1;
    }
  }

  const auto in_iprp = children(file, iprp->payload, iprp->end);
  const RawBox* ipco = find(in_iprp, "ipco");
  const RawBox* ipma = find(in_iprp, "ipma");
  if (ipco == nullptr || ipma == nullptr) return std::nullopt;
  // Whole boxes are kept in file order, since 'ipma' refers to them by position.
  for (const RawBox& prop : children(file, ipco->payload, ipco->end))
    heif.properties.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(prop.start),
                                 file.begin() + static_cast<std::ptrdiff_t>(prop.end));
  Reader m{file, ipma->payload, ipma->end};
  const auto ipma_version = m.read(1);
  const auto ipma_flags = m.read(3);
  const auto entries = m.read(4);
  for (std::uint64_t n = 0; n < entries && m.ok; ++n) {
    const auto id = static_cast<std::uint32_t>(m.read(ipma_version < 1 ? 2 : 4));
    const auto associations = m.read(1);
    // May be null for an unknown id; its associations are still read below, to keep the reader in
    // step with the next entry.
    Item* item = heif.item(id);
    for (std::uint64_t a = 0; a < associations; ++a) {
      const bool wide = (ipma_flags & 1) != 0;
      const auto value = m.read(wide ? 2 : 1);
      // The top bit is the essential mark and the rest the index: 0x83 in the narrow form and
      // 0x8003 in the wide one both mean essential, property 3.
      const bool essential = (value >> (wide ? 15 : 7)) != 0;
      const auto index = static_cast<std::uint16_t>(value & (wide ? 0x7FFF : 0x7F));
      if (item != nullptr) item->props.emplace_back(essential, index);
    }
  }

  if (const RawBox* iref = find(in_meta, "iref")) {
    Reader r{file, iref->payload, iref->end};
    const auto iref_version = r.read(1);
    r.read(3);
    // The version of 'iref' sets the width of both the source id and the target ids.
    const int id_size = iref_version == 0 ? 2 : 4;
    for (const RawBox& ref : children(file, r.at, iref->end)) {
      Reader e{file, ref.payload, ref.end};
      Reference reference{ref.type, static_cast<std::uint32_t>(e.read(id_size)), {}};
      const auto targets = e.read(2);
      for (std::uint64_t t = 0; t < targets; ++t) reference.to.push_back(static_cast<std::uint32_t>(e.read(id_size)));
      heif.references.push_back(reference);
    }
  }
  // Short reads gave zeros above, so values from these four boxes can be trusted only once this
  // has passed.
  if (!p.ok || !i.ok || !l.ok || !m.ok) return std::nullopt;
  return heif;
}

// The pointer goes stale when items grows.
HeifFile::Item* HeifFile::item(std::uint32_t id) {
  for (Item& it : items)
    if (it.id == id) return &it;
  return nullptr;
}

std::uint16_t HeifFile::add_property(std::uint32_t id, const Bytes& prop, bool essential) {
  properties.push_back(prop);
  // Taken after the push, so the size is the new box's 1-based index: with three properties there
  // already, it is 4.
  const auto index = static_cast<std::uint16_t>(properties.size());
  if (Item* it = item(id)) it->props.emplace_back(essential, index);
  return index;
}

Bytes* HeifFile::property_of(std::uint32_t id, const std::string& type) {
  Item* it = item(id);
  if (it == nullptr) return nullptr;
  for (const auto& [essential, index] : it->props) {
    Bytes& prop = properties[index - 1u];
    // The type sits after the 4-byte size. The box returned is the shared one: changing it changes
    // it for every item with the same index.
    if (prop.size() >= 8 && std::equal(type.begin(), type.end(), prop.begin() + 4)) return &prop;
  }
  return nullptr;
}

// Writes fixed box versions whatever the source had, with 16-bit ids and counts and an 8-bit
// property count per item, so values must fit those. Boxes that parse does not keep are left out.
Bytes HeifFile::write() const {
  // Written twice: the first pass tells where 'mdat' starts, the second has the offsets right
  // (every field has a fixed size, so the two are the same length).
  std::uint32_t mdat_data = 0;
  Bytes file;
  for (int pass = 0; pass < 2; ++pass) {
    Bytes hdlr;
    put32(hdlr, 0);
    put_type(hdlr, "pict");
    // 12 reserved bytes and the terminator of an empty name.
    hdlr.insert(hdlr.end(), 13, 0);
    Bytes pitm;
    put16(pitm, primary);

    Bytes idat_content, mdat_content, iloc;
    iloc.insert(iloc.end(), {0x44, 0x00});  // 4-byte offsets and lengths, no base offset, no index
    put16(iloc, static_cast<std::uint32_t>(items.size()));
    for (const Item& it : items) {
      Bytes& store = it.in_idat ? idat_content : mdat_content;
      // Offsets into 'idat' count from its content, those into 'mdat' from the start of the file.
      // With mdat_data at 500 and a first item of 100 bytes, the first two 'mdat' items get 500
      // and 600. It has to be taken before the data is appended.
      const auto offset = static_cast<std::uint32_t>(store.size() + (it.in_idat ? 0 : mdat_data));
      store.insert(store.end(), it.data.begin(), it.data.end());
      put16(iloc, it.id);
      // The construction method, which is why 'iloc' is written as version 1. Then come data
      // reference 0, meaning this file, and one extent.
      put16(iloc, it.in_idat ? 1 : 0);
      put16(iloc, 0);
      put16(iloc, 1);
      put32(iloc, offset);
      put32(iloc, static_cast<std::uint32_t>(it.data.size()));
    }

    Bytes iinf;
    put16(iinf, static_cast<std::uint32_t>(items.size()));
    for (const Item& it : items) {
      Bytes infe;
      put16(infe, it.id);
      put16(infe, 0);
      put_type(infe, it.type);
      infe.insert(infe.end(), it.name.begin(), it.name.end());
      infe.push_back(0);
      const auto b = full_box("infe", 2, it.hidden ? 1 : 0, infe);
      iinf.insert(iinf.end(), b.begin(), b.end());
    }

    Bytes iref;
    for (const Reference& ref : references) {
      Bytes content;
      put16(content, ref.from);
      put16(content, static_cast<std::uint32_t>(ref.to.size()));
      for (std::uint32_t to : ref.to) put16(content, to);
      const auto b = box(ref.type, content);
      iref.insert(iref.end(), b.begin(), b.end());
    }

    Bytes ipco, ipma;
    for (const Bytes& prop : properties) ipco.insert(ipco.end(), prop.begin(), prop.end());
    std::uint32_t entries = 0;
    Bytes table;
    for (const Item& it : items) {
      // Items without properties get no entry, so the count is made along with the table and put
      // in front of it afterwards.
      if (it.props.empty()) continue;
      ++entries;
      put16(table, it.id);
      table.push_back(static_cast<std::uint8_t>(it.props.size()));
      // The wide form: essential property 3 is 0x8003. Flag 1 on the 'ipma' box below announces it
      // and has to stay in step.
      for (const auto& [essential, index] : it.props) put16(table, (essential ? 0x8000u : 0u) | index);
    }
    put32(ipma, entries);
    ipma.insert(ipma.end(), table.begin(), table.end());
    Bytes iprp = box("ipco", ipco);
    const Bytes ipma_box = full_box("ipma", 0, 1, ipma);
    iprp.insert(iprp.end(), ipma_box.begin(), ipma_box.end());

    Bytes meta;
    for (const Bytes& part : {full_box("hdlr", 0, 0, hdlr), full_box("pitm", 0, 0, pitm), full_box("iloc", 1, 0, iloc),
                              full_box("iinf", 0, 0, iinf), references.empty() ? Bytes{} : full_box("iref", 0, 0, iref),
                              box("iprp", iprp), idat_content.empty() ? Bytes{} : box("idat", idat_content)})
      meta.insert(meta.end(), part.begin(), part.end());
    file = ftyp;
    const Bytes meta_box = full_box("meta", 0, 0, meta);
    file.insert(file.end(), meta_box.begin(), meta_box.end());
    // Where the content of 'mdat' will start: all that comes before the box, plus its 8-byte
    // header. The next pass uses it for the offsets.
    mdat_data = static_cast<std::uint32_t>(file.size() + 8);
    const Bytes mdat = box("mdat", mdat_content);
    file.insert(file.end(), mdat.begin(), mdat.end());
  }
  return file;
}

Bytes with_transform(const Bytes& file, std::optional<int> quarter_turns, std::optional<int> mirror_axis) {
  auto heif = HeifFile::parse(file);
  if (!heif) return {};
  // HEIF applies transformations in the order listed, so the image is turned first and mirrored
  // after that, following whatever the item already had.
  if (quarter_turns) heif->add_property(heif->primary, irot(*quarter_turns));
  if (mirror_axis) heif->add_property(heif->primary, imir(*mirror_axis));
  return heif->write();
}

Bytes as_grid(const Bytes& file, std::uint8_t rows, std::uint8_t columns, std::uint32_t width, std::uint32_t height) {
  auto heif = HeifFile::parse(file);
  if (!heif) return {};
  HeifFile::Reference tiles{"dimg", 0, {}};
  std::uint32_t next = 1;
  for (HeifFile::Item& it : heif->items) {
    // Ends one above the highest id in use: ids 1, 2 and 5 give 6.
    next = std::max(next, it.id + 1);
    if (it.type == "hvc1" || it.type == "av01") {
      it.hidden = true;
      // Tiles are taken in item order, and that fills the grid row by row; rows times columns
      // should match their number.
      tiles.to.push_back(it.id);
    }
  }
  // A thumbnail's reference would point at a tile; it goes with the grid.
  std::erase_if(heif->references, [](const HeifFile::Reference& ref) { return ref.type == "thmb"; });
  HeifFile::Item grid;
  grid.id = next;
  grid.type = "grid";
  grid.in_idat = true;
  // Version 0, then flags 1 for 32-bit output sizes, then rows and columns less one. A grid of 2
  // rows and 3 columns starts 0, 1, 1, 2 and is 12 bytes long with width and height.
  grid.data = {0, 1, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)};
  put32(grid.data, width);
  put32(grid.data, height);
  // Has to come before add_property, which finds the item by its id.
  heif->items.push_back(grid);
  tiles.from = grid.id;
  heif->references.push_back(tiles);
  heif->add_property(grid.id, ispe(width, height), false);
  heif->primary = grid.id;
  return heif->write();
}

Bytes with_claimed_size(const Bytes& file, std::uint32_t width, std::uint32_t height) {
  auto heif = HeifFile::parse(file);
  if (!heif) return {};
  // The box is replaced at its old index and the coded data stays as it was, so the two disagree.
  // Without an 'ispe' there is nothing to falsify and the result is empty.
  Bytes* size = heif->property_of(heif->primary, "ispe");
  if (size == nullptr) return {};
  *size = ispe(width, height);
  return heif->write();
}

}  // namespace tavimoro::fixtures
