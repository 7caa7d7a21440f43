#include "photo_load/exif.h"

#include <exception>
#include <mutex>

#include <exiv2/exiv2.hpp>

namespace tavimoro {
namespace {

// Once per process, before the first use: exiv2 prints its warnings to stderr unless muted, reads
// HEIF only when asked to, and its XMP toolkit must be set up before threads use it.
void prepare_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
    Exiv2::XmpParser::initialize();
  });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> capture_date_from(std::string_view date_time) {
  if (date_time.size() < 19) return std::nullopt;
  for (const std::size_t colon : {4, 7, 13, 16})
    if (date_time[colon] != ':') return std::nullopt;
  if (date_time[10] != ' ') return std::nullopt;
  for (const std::size_t digit : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!is_digit(date_time[digit])) return std::nullopt;
  std::string date(date_time.substr(0, 10));
  date[4] = '-';
  date[7] = '-';
  return date;
}

namespace {

ExifFields fields_of(const Exiv2::ExifData& exif) {
  ExifFields fields;
  const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (orientation != exif.end() && orientation->count() > 0) {
    const long value = orientation->toLong(0);
    if (value >= 1 && value <= 8) fields.orientation = static_cast<int>(value);
  }
  // A DateTimeOriginal that is there but unusable does not fall back to DateTime.
  auto date_time = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
  if (date_time == exif.end()) date_time = exif.findKey(Exiv2::ExifKey("Exif.Image.DateTime"));
  if (date_time != exif.end()) fields.capture_date = capture_date_from(date_time->toString());
  return fields;
}

}  // namespace

ExifFields read_exif(std::span<const std::uint8_t> bytes) {
  prepare_exiv2();
  try {
    // The buffer is borrowed, not copied.
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (image.get() == nullptr) return {};
    image->readMetadata();
    return fields_of(image->exifData());
  } catch (const std::exception&) {
    return {};
  } catch (...) {
    return {};
  }
}

ExifFields read_exif_block(std::span<const std::uint8_t> tiff) {
  prepare_exiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
    return fields_of(exif);
  } catch (const std::exception&) {
    return {};
  } catch (...) {
    return {};
  }
}

}  // namespace tavimoro
