/*
 * Turns a photo into a JPEG that follows a spec's limits for online use. Starting from a source
 * image, the path is online_dpi for the resolution, render_finished for the pixels, then
 * encode_online, which lowers the quality step by step until the file fits. A caller that already
 * holds a finished photo enters at the encoding step, so its pixel size is taken as it is. Both
 * paths return failures as text and turn std::bad_alloc into such a text.
 */
#include "tavimoro/online.h"

#include <new>
#include <utility>

#include "tavimoro/jpeg.h"

namespace tavimoro {

float online_dpi(const PhotoSpec& spec) {
  if (!spec.online) return ONLINE_DEFAULT_DPI;
  const OnlineLimits& limits = *spec.online;
  const float w = spec.width_mm;
  float dpi = ONLINE_DEFAULT_DPI;
  // A max_px of 0 means no maximum. Otherwise the dpi is worked back from the pixel count: 600 px
  // over 50.8 mm gives 600 / 50.8 * 25.4 = 300 dpi.
  if (limits.max_px != 0 && w / MM_PER_INCH * ONLINE_DEFAULT_DPI > static_cast<float>(limits.max_px))
    dpi = static_cast<float>(limits.max_px) / w * MM_PER_INCH;
  // Tested with the dpi already lowered, so the minimum wins if the two limits conflict.
  if (w / MM_PER_INCH * dpi < static_cast<float>(limits.min_px))
    return static_cast<float>(limits.min_px) / w * MM_PER_INCH;
  return dpi;
}

FittedJpeg encode_jpeg_within(const RgbImage& image, std::uint64_t max_bytes) {
  FittedJpeg fitted;
  for (int quality = JPEG_QUALITY; quality >= MIN_JPEG_QUALITY; quality -= JPEG_QUALITY_STEP) {
    // Release the rejected file before making the next one.
    std::vector<std::uint8_t>().swap(fitted.bytes);
    fitted.bytes = encode_jpeg(image, quality);
    fitted.quality = quality;
    ++fitted.encodings;
    // Without a limit the first encoding is kept. An empty result also ends the loop, which lets
    // encode_online report it. If no quality fits, the last file is returned although it exceeds
    // max_bytes.
    if (max_bytes == 0 || fitted.bytes.size() <= max_bytes) break;
  }
  return fitted;
}

namespace {

std::expected<OnlineJpeg, std::string> encode_online(FinishedPhoto photo, const PhotoSpec& spec) {
  OnlineJpeg result;
  result.photo = std::move(photo);
  const std::uint64_t max_bytes = spec.online ? spec.online->max_bytes : 0;
  FittedJpeg fitted = encode_jpeg_within(result.photo.image, max_bytes);
  // The encoder gives no bytes only when memory ran out, the finished photo being a valid image.
  if (fitted.bytes.empty()) return std::unexpected(std::string("out of memory while encoding the JPEG"));
  result.bytes = std::move(fitted.bytes);
  result.quality = fitted.quality;
  result.encodings = fitted.encodings;
  return result;
}

std::expected<OnlineJpeg, std::string> export_online(const RgbImage& source, const PhotoSpec& spec, HeadMarks marks,
                                                     Workers* workers) {
  try {
    const float dpi = online_dpi(spec);
    auto photo =
        workers ? render_finished(source, spec, marks, dpi, *workers) : render_finished(source, spec, marks, dpi);
    if (!photo) return std::unexpected(std::move(photo.error()));
    return encode_online(std::move(*photo), spec);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the online photo"));
  }
}

}  // namespace

std::expected<OnlineJpeg, std::string> export_online_jpeg(FinishedPhoto photo, const PhotoSpec& spec) {
  try {
    return encode_online(std::move(photo), spec);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the online photo"));
  }
}

std::expected<OnlineJpeg, std::string> export_online_jpeg(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks) {
  return export_online(source, spec, marks, nullptr);
}

std::expected<OnlineJpeg, std::string> export_online_jpeg(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, Workers& workers) {
  return export_online(source, spec, marks, &workers);
}

}  // namespace tavimoro
