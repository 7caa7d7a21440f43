#pragma once
// Crop geometry: from the two handles and a spec to the straightened, scaled, cropped finished photo.
// Everything is single precision in the order written, so golden numbers come out exactly.
#include <cstdint>
#include <expected>
#include <string>

#include "tavimoro/image.h"
#include "tavimoro/specs.h"
#include "tavimoro/workers.h"

namespace tavimoro {

inline constexpr float MIN_MARK_GAP = 8.0f;  // source pixels
inline constexpr float PREVIEW_DPI = 110.0f;
inline constexpr float CHECK_DPI = 300.0f;

struct Point {
  float x = 0;
  float y = 0;
};

// Source coordinates of the upright photo: origin top-left, y down, pixel centres at +0.5.
struct HeadMarks {
  Point top;   // the very top of the hair
  Point chin;  // the bottom of the chin
};

// Finished point (u, v) lies at source point origin + scale * (u * right + v * down).
struct CropFrame {
  Point origin;
  Point right;
  Point down;
  float scale = 1;  // source pixels per finished pixel
  std::uint32_t out_width = 1;
  std::uint32_t out_height = 1;
};

struct FinishedPhoto {
  RgbImage image;
  float outside_fraction = 0;  // share of finished pixels that lie mostly outside the source
  CropFrame frame;
};

// The head is always drawn at the middle of the allowed range.
float target_head_mm(const PhotoSpec& spec);
// Distance from the photo's top edge to the top of the head, at least 0.5 mm.
float crown_mm(const PhotoSpec& spec);

// mm / 25.4 * dpi, nearest integer with halves away from zero, at least 1, saturated to u32.
std::uint32_t mm_to_px(float mm, float dpi);

// Clamps both points into the photo and keeps them at least MIN_MARK_GAP apart by moving y only.
HeadMarks normalize_marks(HeadMarks marks, std::uint32_t width, std::uint32_t height);
// Degrees; positive when top lies to the right of chin.
float tilt_degrees(HeadMarks marks);

// The transform render_finished uses; the editor draws the crop outline from it.
CropFrame crop_frame(const PhotoSpec& spec, HeadMarks marks, float dpi);

// The finished photo, on the calling thread alone, or over row bands on the given threads; the image is
// the same byte for byte either way. Fails, with a short English text for the log, only when the
// image cannot be held: a size beyond memory (from an absurd dpi) or memory running out.
std::expected<FinishedPhoto, std::string> render_finished(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, float dpi);
std::expected<FinishedPhoto, std::string> render_finished(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, float dpi, Workers& workers);

// The instructions the sampler may use: the widest the processor has (what render_finished uses), or
// only the SSE2 and scalar code that is the reference for the wider forms. The bytes are the same.
enum class SamplerCode { Widest, Reference };
std::expected<FinishedPhoto, std::string> render_finished(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, float dpi, Workers& workers,
                                                          SamplerCode code);

}  // namespace tavimoro
