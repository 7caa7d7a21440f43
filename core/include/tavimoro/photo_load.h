#pragma once
// Photo loading: the bytes of a photo file become an upright 8-bit RGB image of bounded size and,
// when the file records one, the date the photo was taken.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "tavimoro/image.h"
#include "tavimoro/workers.h"

namespace tavimoro {

// A photo whose shorter upright side is below this is refused.
inline constexpr std::uint32_t MIN_PHOTO_SIDE = 200;
// Larger photos are scaled down to about this many millions of pixels.
inline constexpr float MAX_PHOTO_MEGAPIXELS = 40.0f;
// The most a decoder may allocate for one image; width and height themselves are not limited.
inline constexpr std::size_t DECODE_MAX_ALLOC = 1'073'741'824;

struct PhotoSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct LoadedPhoto {
  RgbImage image;                           // upright, both sides at least MIN_PHOTO_SIDE
  std::optional<std::string> capture_date;  // YYYY-MM-DD from the EXIF block, when usable
  // The face search's grey reduction of `image` (as plan_detection plans it), when the load could
  // make it from the rows as they went by, which spares the search a pass over the image; empty
  // otherwise. find_faces takes it.
  GrayImage face_gray;
};

struct LoadError {
  struct Unreadable {
    std::string message;  // the decoder's own words
  };
  struct TooSmall {
    std::uint32_t width = 0;  // upright size of the decoded photo
    std::uint32_t height = 0;
  };
  std::variant<Unreadable, TooSmall> kind;

  // The line for the log: "not a readable photo: ..." or "photo too small (WxH)".
  std::string text() const;
};

// The format comes from the leading bytes alone: JPEG, PNG, GIF, WebP, TIFF, BMP and HEIF (HEIC,
// AVIF) decode; every other format is Unreadable. Animations and multi-page files give their first
// image, HEIF its primary image. EXIF trouble never fails a load: it only leaves the photo unrotated
// or undated. HEIF is turned by its own rotation and mirroring, never by an EXIF Orientation.
// A photo above the cap is resized on default_worker_count() threads of its own, or on the given ones;
// the image is the same byte for byte either way.
std::expected<LoadedPhoto, LoadError> load_photo(std::span<const std::uint8_t> bytes);
std::expected<LoadedPhoto, LoadError> load_photo(std::span<const std::uint8_t> bytes, Workers& workers);

// The stored size the file's header gives, read without decoding (for GIF and WebP the canvas), so
// that a caller can tell what a load will hold before it starts one. Nothing for a format that does
// not decode or a header that cannot be read; a load may still fail where this succeeds.
std::optional<PhotoSize> peek_photo_size(std::span<const std::uint8_t> bytes);

// The most memory a load of a photo of that stored size holds at once: the decoder's 8-bit RGB image,
// within the decoders' limit, and a capped copy beside it.
std::uint64_t load_memory(PhotoSize size);

// The same from the file's header, counted as the decoder's own limit counts it: a JPEG of several
// scans (progressive) also holds the coefficients of the whole image while it is decoded. Nothing
// when peek_photo_size has nothing.
std::optional<std::uint64_t> peek_load_memory(std::span<const std::uint8_t> bytes);

}  // namespace tavimoro
