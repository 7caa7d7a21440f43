// The licences text built into the program against what the program is made of: every shared library
// the built program needs has a row in its component table, with the version installed here, and the
// licence texts of the face model and the fonts stand in it in full.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "embedded.h"

namespace tavimoro {
namespace {

struct Row {
  std::string component;
  std::string version;
  std::string licence;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The table under "## Components": | Component | Version | License |.
std::map<std::string, Row> component_table(std::string_view text) {
  std::map<std::string, Row> rows;
  const std::size_t start = text.find("\n## Components\n");
  if (start == std::string_view::npos) return rows;
  std::size_t at = start + 1;
  bool head = true;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("## ") && line != "## Components") break;
    if (!line.starts_with('|') || line.find_first_not_of("|-: ") == std::string_view::npos) continue;
    std::vector<std::string> cells;
    std::string_view rest = line.substr(1);
    for (std::size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1)) {
      cells.emplace_back(trim(rest.substr(0, bar)));
    }
    if (head) {
      head = false;  // the heading row
      continue;
    }
    if (cells.size() == 3) rows[cells[0]] = {cells[0], cells[1], cells[2]};
  }
  return rows;
}

// The DT_NEEDED entries of a 64-bit ELF file: the shared libraries it was linked with.
std::optional<std::vector<std::string>> needed_libraries(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < sizeof(Elf64_Ehdr) ||
      bytes.compare(0, 4,
                    "\x7f"
                    "ELF") != 0 ||
      bytes[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  const auto read = [&]<class T>(std::size_t offset, T& out) {
    if (offset + sizeof(T) > bytes.size()) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
  };
  Elf64_Ehdr header;
  read(0, header);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!read(header.e_shoff + std::size_t{i} * header.e_shentsize, section)) return std::nullopt;
    if (section.sh_type != SHT_DYNAMIC) continue;
    Elf64_Shdr strings;
    if (!read(header.e_shoff + std::size_t{section.sh_link} * header.e_shentsize, strings)) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = section.sh_offset; at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      read(at, entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED || strings.sh_offset + entry.d_un.d_val >= bytes.size()) continue;
      names.emplace_back(bytes.c_str() + strings.sh_offset + entry.d_un.d_val);
    }
    return names;
  }
  return std::nullopt;
}

// The upstream part of an installed Debian package's version ("1:2.1.5-2" gives "2.1.5"); empty when
// the package or dpkg-query is not there.
std::string installed_version(const std::string& package) {
  const std::string command = "dpkg-query -W -f='${Version}' " + package + " 2>/dev/null";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string version;
  char buffer[256];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) version.append(buffer, n);
  // Epoch, Debian revision, and repacking marks such as +dfsg or .dfsg.
  if (const std::size_t colon = version.find(':'); colon != std::string::npos) version.erase(0, colon + 1);
  if (const std::size_t dash = version.rfind('-'); dash != std::string::npos) version.resize(dash);
  if (const std::size_t mark = version.find_first_of("+~"); mark != std::string::npos) version.resize(mark);
  if (version.ends_with(".dfsg")) version.resize(version.size() - 5);
  return version;
}

// Which row names each shared library, and the Debian package it comes from. A library the program
// starts to need that is missing here fails the test: give it a row in the licences text first.
struct Library {
  std::string_view soname_stem;  // the file name up to ".so"
  std::string_view row;
  std::string_view package;
};
constexpr Library LIBRARIES[] = {
    {"libgtk-3", "GTK 3 (with GDK)", "libgtk-3-0"},
    {"libgio-2.0", "GLib (with GObject and GIO)", "libglib2.0-0"},
    {"libgobject-2.0", "GLib (with GObject and GIO)", "libglib2.0-0"},
    {"libglib-2.0", "GLib (with GObject and GIO)", "libglib2.0-0"},
    {"libX11", "Xlib (libX11)", "libx11-6"},
    {"libOpenGL", "libglvnd (OpenGL dispatch)", "libopengl0"},
    {"libGL", "libglvnd (OpenGL dispatch)", "libgl1"},
    {"libSDL2-2.0", "SDL2", "libsdl2-2.0-0"},
    {"libjpeg", "libjpeg-turbo", "libjpeg62-turbo"},
    {"libspng", "libspng", "libspng0"},
    {"libz", "zlib", "zlib1g"},
    {"libgif", "giflib", "libgif7"},
    {"libwebp", "libwebp", "libwebp7"},
    {"libwebpdemux", "libwebp", "libwebpdemux2"},
    {"libtiff", "libtiff", "libtiff6"},
    {"libexiv2", "Exiv2", "libexiv2-27"},
    {"libfreetype", "FreeType", "libfreetype6"},
    {"libstb", "stb (stb_image)", "libstb0"},
    {"libstdc++", "GCC runtime (libstdc++, libgcc)", "libstdc++6"},
    {"libgcc_s", "GCC runtime (libstdc++, libgcc)", "libgcc-s1"},
    {"libc", "GNU C Library", "libc6"},
    {"libm", "GNU C Library", "libc6"},
    // GTK's own libraries, which the program never calls: linked only by a linker that keeps every
    // library pkg-config names for GTK (GCC on Debian drops them, clang keeps them).
    {"libgdk-3", "GTK 3 (with GDK)", ""},
    {"libgdk_pixbuf-2.0", "GTK 3 (with GDK)", ""},
    {"libpango-1.0", "GTK 3 (with GDK)", ""},
    {"libpangocairo-1.0", "GTK 3 (with GDK)", ""},
    {"libharfbuzz", "GTK 3 (with GDK)", ""},
    {"libatk-1.0", "GTK 3 (with GDK)", ""},
    {"libcairo", "GTK 3 (with GDK)", ""},
    {"libcairo-gobject", "GTK 3 (with GDK)", ""},
    {"libGLX", "libglvnd (OpenGL dispatch)", "libglx0"},
    {"libheif", "libheif", "libheif1"},
};

// The sanitizers' run-time libraries: in test builds only, never in a program that is handed out.
constexpr std::string_view TEST_BUILD_ONLY[] = {"libasan", "libubsan", "liblsan", "libtsan"};

// Compiled into the program, or reached only through the libraries above (zlib); the table must name
// them too.
constexpr std::string_view ALSO_IN_THE_PROGRAM[] = {"Dear ImGui",
                                                    "JSON for Modern C++",
                                                    "Frontal face detection model",
                                                    "Fredoka font (SemiBold)",
                                                    "Inter font (Regular)",
                                                    "zlib",
                                                    "libde265",
                                                    "dav1d",
                                                    "libaom",
                                                    "x265"};

TEST(Licenses, EverySharedLibraryOfTheProgramHasARowWithTheInstalledVersion) {
#ifndef TAVIMORO_PROGRAM
  GTEST_SKIP() << "this build makes no program to look at";
#else
  const auto needed = needed_libraries(TAVIMORO_PROGRAM);
  ASSERT_TRUE(needed.has_value()) << "cannot read the shared libraries of " << TAVIMORO_PROGRAM;
  ASSERT_FALSE(needed->empty());
  const auto table = component_table(embedded::licenses_text());
  ASSERT_GE(table.size(), 15u) << "the component table was not found";

  std::set<std::string> rows_used;
  for (const std::string& soname : *needed) {
    SCOPED_TRACE(soname);
    const std::string stem = soname.substr(0, soname.find(".so"));
    if (std::ranges::find(TEST_BUILD_ONLY, std::string_view(stem)) != std::end(TEST_BUILD_ONLY)) continue;
    const Library* known = nullptr;
    for (const Library& library : LIBRARIES) {
      if (library.soname_stem == stem) known = &library;
    }
    if (known == nullptr) {
      ADD_FAILURE() << "the program needs " << soname
                    << ", which the licences text does not name: add its row and licence there, then here";
      continue;
    }
    const auto row = table.find(std::string(known->row));
    if (row == table.end()) {
      ADD_FAILURE() << "no row \"" << known->row << "\" in the component table";
      continue;
    }
    rows_used.insert(row->first);
    const std::string version = known->package.empty() ? "" : installed_version(std::string(known->package));
    if (!version.empty() && known->row != "stb (stb_image)") {
      EXPECT_EQ(row->second.version, version) << known->package << " is installed in another version";
    }
  }
  for (const std::string_view name : ALSO_IN_THE_PROGRAM) {
    EXPECT_TRUE(table.contains(std::string(name))) << "no row for " << name;
    rows_used.insert(std::string(name));
  }
  for (const auto& [name, row] : table) {
    EXPECT_TRUE(rows_used.contains(name)) << "the row \"" << name << "\" names nothing the program is made of";
    EXPECT_FALSE(row.version.empty() || row.licence.empty()) << name;
  }
#endif
}

// Whitespace-insensitive: the text is wrapped for the window, the files as they came.
std::string words(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

TEST(Licenses, FaceModelAndFontLicencesStandInFull) {
  const char* assets = std::getenv("TAVIMORO_ASSETS");
  if (assets == nullptr || *assets == '\0') GTEST_SKIP() << "TAVIMORO_ASSETS is not set";
  const std::string text = words(embedded::licenses_text());
  for (const char* name : {"LICENSE-seeta-model.txt", "LICENSE-Fredoka-OFL.txt", "LICENSE-Inter-OFL.txt"}) {
    std::ifstream in(std::filesystem::path(assets) / name);
    ASSERT_TRUE(in) << name;
    const std::string licence = words(std::string((std::istreambuf_iterator<char>(in)), {}));
    EXPECT_NE(text.find(licence), std::string::npos) << name << " is not in the licences text word for word";
  }
  // Our own licence first.
  EXPECT_LT(text.find("GNU General Public License"), text.find("## Components"));
  EXPECT_NE(text.find("either version 3 of the License, or (at your option) any later version"), std::string::npos);
}

}  // namespace
}  // namespace tavimoro
