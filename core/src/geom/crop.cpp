/*
 * Turns two head marks and a print specification into the rotated, scaled frame that maps output
 * pixels back onto the source photo. Marks should pass through normalize_marks first, because
 * crop_frame takes direction and scale from the gap between them. Head height then sets the scale,
 * and crown distance the origin.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "tavimoro/geom.h"
#include "tavimoro/numeric.h"

namespace tavimoro {
namespace {

// Bounds that also send NaN to the lower end, so a garbage handle can never leave the photo.
float clamp_coordinate(float value, float bound) {
  if (!(value >= 0.0f)) return 0.0f;
  return value > bound ? bound : value;
}

float distance(Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

float target_head_mm(const PhotoSpec& spec) { return (spec.head_min_mm + spec.head_max_mm) * 0.5f; }

float crown_mm(const PhotoSpec& spec) {
  const float head = target_head_mm(spec);
  float crown = 0;
  if (spec.eye_line_mm) {
    // The eye line goes to the middle of its band; eyes sit 0.45 head heights below the crown.
    crown = spec.height_mm - (spec.eye_line_mm->min_mm + spec.eye_line_mm->max_mm) * 0.5f - 0.45f * head;
  } else {
    // Without an eye line, 30% of the spare height goes above the head: 45 mm with a 34 mm head
    // leaves 3.3 mm.
    crown = (spec.height_mm - head) * 0.3f;
  }
  return std::max(crown, 0.5f);
}

std::uint32_t mm_to_px(float mm, float dpi) {
  // Divide first: 50.8 / 25.4 is exactly 2, so 2 in comes out as 600 px at 300 dpi.
  const float px = std::round(mm / MM_PER_INCH * dpi);
  // The negated test also catches NaN, so no side is ever 0 pixels.
  if (!(px >= 1.0f)) return 1;
  return saturate_cast<std::uint32_t>(px);
}

HeadMarks normalize_marks(HeadMarks marks, std::uint32_t width, std::uint32_t height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  for (Point* p : {&marks.top, &marks.chin}) {
    p->x = clamp_coordinate(p->x, w);
    p->y = clamp_coordinate(p->y, h);
  }
  if (distance(marks.top, marks.chin) < MIN_MARK_GAP) marks.chin.y = std::min(marks.top.y + MIN_MARK_GAP, h);
  // Still too close means the bottom edge cut the chin's move short, so the top moves up instead.
  if (distance(marks.top, marks.chin) < MIN_MARK_GAP) marks.top.y = std::max(marks.chin.y - MIN_MARK_GAP, 0.0f);
  return marks;
}

float tilt_degrees(HeadMarks marks) {
  // Zero is upright; a top 10 px right of and 10 px above the chin gives 45.
  return std::atan2(marks.top.x - marks.chin.x, marks.chin.y - marks.top.y) * 57.29578f;
}

CropFrame crop_frame(const PhotoSpec& spec, HeadMarks marks, float dpi) {
  CropFrame frame;
  frame.out_width = mm_to_px(spec.width_mm, dpi);
  frame.out_height = mm_to_px(spec.height_mm, dpi);

  const float dx = marks.chin.x - marks.top.x;
  const float dy = marks.chin.y - marks.top.y;
  const float d = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
  frame.down = {dx / d, dy / d};
  frame.right = {frame.down.y, -frame.down.x};

  const float k = dpi / MM_PER_INCH;
  // Source pixels per output pixel: marks 600 px apart for a 25.4 mm head at 300 dpi give 2.
  frame.scale = d / (target_head_mm(spec) * k);

  const float c = crown_mm(spec) * k;
  const float half_width = static_cast<float>(frame.out_width) * 0.5f;
  // Stepping back from the top mark centres it horizontally, crown distance below the output's top
  // edge.
  frame.origin = {marks.top.x - frame.scale * (c * frame.down.x + half_width * frame.right.x),
                  marks.top.y - frame.scale * (c * frame.down.y + half_width * frame.right.y)};
  return frame;
}

}  // namespace tavimoro
