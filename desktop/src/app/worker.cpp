#include "app/worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "i18n/translations.h"
#include "log.h"
#include "tavimoro/face.h"
#include "tavimoro/resize.h"
#include "tavimoro/text.h"

namespace tavimoro {
namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr unsigned DISPLAY_COPY_THREADS = 4;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

PhotoMessage failed(std::string text) { return PhotoMessage{PhotoFailed{std::move(text)}}; }

PhotoMessage open_and_decode(const std::filesystem::path& path, Lang lang, std::string stem) {
  const std::string not_a_photo(tr(lang, TextKey::NotAPhoto));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failed(system_text(errno));
  if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > MAX_PHOTO_FILE_BYTES) return failed(not_a_photo);

  // A folder, a pipe or a device is no photo, and reading a pipe could wait forever. The check is
  // made again on the opened file, which cannot be swapped underneath.
  FileDescriptor file;
  if (S_ISREG(info.st_mode)) file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!S_ISREG(info.st_mode) || (file.fd >= 0 && (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)))) {
    log_warn("read failed: not a regular file");
    return failed(not_a_photo);
  }
  if (file.fd < 0) {
    log_warn("read failed: " + system_text(errno));
    return failed(not_a_photo);
  }
  if (static_cast<std::uintmax_t>(info.st_size) > MAX_PHOTO_FILE_BYTES) return failed(not_a_photo);

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file may have grown since it was measured; read on, within the limit.
      if (bytes.size() >= MAX_PHOTO_FILE_BYTES + 1) break;
      bytes.resize(std::min<std::size_t>(std::max<std::size_t>(bytes.size() * 2, 65536), MAX_PHOTO_FILE_BYTES + 1));
    }
    const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      log_warn("read failed: " + system_text(errno));
      return failed(not_a_photo);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > MAX_PHOTO_FILE_BYTES) return failed(not_a_photo);
  bytes.resize(filled);

  auto loaded = load_photo(bytes);
  if (!loaded) {
    log_warn("load failed: " + loaded.error().text());
    const bool too_small = std::holds_alternative<LoadError::TooSmall>(loaded.error().kind);
    return failed(std::string(tr(lang, too_small ? TextKey::PhotoTooSmall : TextKey::NotAPhoto)));
  }
  bytes = {};  // the encoded file is not needed any more; the decoded photo is much larger

  // The display copy needs only the photo, so it is made while the face is searched for.
  RgbImage display;
  std::jthread copier([&] { display = display_copy(loaded->image); });
  const FaceResult faces = first_marks(loaded->image);
  log_info("photo " + std::to_string(loaded->image.width) + "x" + std::to_string(loaded->image.height) +
           ", faces found: " + std::to_string(faces.face_count));
  copier.join();
  return PhotoMessage{PhotoReady{std::move(*loaded), std::move(display), std::move(stem), faces.marks,
                                 faces.face_count}};
}

}  // namespace

// File names are bytes on Linux; what reaches the screen and the proposed names must be UTF-8.
std::string valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) append_utf8(text, next_code_point(bytes, pos));
  return text;
}

std::string photo_stem(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty()) return {};
  const std::size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string::npos || dot == 0) return valid_utf8(name);
  return valid_utf8(std::string_view(name).substr(0, dot));
}

RgbImage display_copy(const RgbImage& photo) {
  const float f = std::min(static_cast<float>(DISPLAY_MAX_SIDE) / static_cast<float>(std::max(photo.width, photo.height)),
                           1.0f);
  if (f < 1.0f) {
    const auto width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(f * static_cast<float>(photo.width))));
    const auto height =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(f * static_cast<float>(photo.height))));
    if (std::uint64_t{width} * height != std::uint64_t{photo.width} * photo.height) {
      // Bands of rows on a few threads; each band is exactly those rows of the whole resize.
      RgbImage copy(width, height);
      const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, DISPLAY_COPY_THREADS);
      const std::uint32_t band = (height + threads - 1) / threads;
      std::vector<std::jthread> helpers;
      for (std::uint32_t first = band; first < height; first += band) {
        helpers.emplace_back([&, first] { resize_triangle_rows(photo, width, height, first, band, copy.row(first)); });
      }
      resize_triangle_rows(photo, width, height, 0, band, copy.row(0));
      helpers.clear();  // joins them before the copy is handed on
      return copy;
    }
  }
  return photo;
}

void run_photo_job(PhotoJob job) {
  PhotoMessage message = open_and_decode(job.path, job.lang, std::move(job.stem));
  // Nobody may be listening any more (a newer photo was opened); then the message just goes.
  job.reply.set_value(std::move(message));
  if (job.repaint) job.repaint();
}

}  // namespace tavimoro
