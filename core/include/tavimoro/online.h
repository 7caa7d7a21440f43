#pragma once
// The JPEG for online application forms: the finished photo at the resolution the spec's limits
// ask for, re-encoded at falling qualities until it fits the byte limit.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tavimoro/geom.h"
#include "tavimoro/image.h"
#include "tavimoro/specs.h"
#include "tavimoro/workers.h"

namespace tavimoro {

inline constexpr float ONLINE_DEFAULT_DPI = 600.0f;
inline constexpr int MIN_JPEG_QUALITY = 40;
inline constexpr int JPEG_QUALITY_STEP = 5;

// The result of fitting one image under a byte limit.
struct FittedJpeg {
  std::vector<std::uint8_t> bytes;
  int quality = 0;    // of the encoding kept
  int encodings = 0;  // how many were made, at most twelve
};

struct OnlineJpeg {
  FinishedPhoto photo;
  std::vector<std::uint8_t> bytes;  // the file
  int quality = 0;
  int encodings = 0;
};

// 600 dpi, lowered so that the width is at most max_px and then raised so that it is at least
// min_px; the minimum wins when the two conflict.
float online_dpi(const PhotoSpec& spec);

// Quality 95, 90, ... 40: the first encoding of at most max_bytes, else the one at 40. A max_bytes of
// 0 means no limit: one encoding at 95. Only the latest buffer is held at any time.
FittedJpeg encode_jpeg_within(const RgbImage& image, std::uint64_t max_bytes);

// A photo that does not fit even at quality 40 is returned at 40. Fails, with a short English text for
// the log, only when memory runs out for the render or the encoding: an empty file is never returned.
// The render runs on the calling thread, or on the given threads.
std::expected<OnlineJpeg, std::string> export_online_jpeg(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks);
std::expected<OnlineJpeg, std::string> export_online_jpeg(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, Workers& workers);
// The same from the photo render_finished already made at online_dpi(spec): only the encoding, so
// that a caller can render on every thread and then encode beside other work.
std::expected<OnlineJpeg, std::string> export_online_jpeg(FinishedPhoto photo, const PhotoSpec& spec);

}  // namespace tavimoro
