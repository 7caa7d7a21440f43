#include "tavimoro/geom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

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

// Sample offsets inside a finished pixel, in the order their values are summed.
constexpr float ONE_SAMPLE[][2] = {{0.5f, 0.5f}};
constexpr float FOUR_SAMPLES[][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
constexpr float SUPERSAMPLE_ABOVE = 1.6f;
constexpr std::size_t MAX_SAMPLES = 4;

// Rows below this per thread cost more to start than they save.
constexpr std::uint32_t MIN_ROWS_PER_THREAD = 24;
constexpr unsigned MAX_THREADS = 8;

// Everything a band of rows needs; the per-column and per-row halves of each sample position are
// tabulated once, with exactly the operations and order of origin + u * right + v * down.
struct Sampler {
  const RgbImage& source;
  std::size_t samples;
  // Per column and offset: origin + u * right. Per row and offset: v * down.
  std::vector<float> column_x, column_y;
  std::vector<float> row_x, row_y;
  float source_width;
  float source_height;
};

std::uint64_t render_rows(const Sampler& sampler, RgbImage& out, std::uint32_t first_row, std::uint32_t end_row) {
  const RgbImage& src = sampler.source;
  const std::int64_t max_x = std::int64_t{src.width} - 1;
  const std::int64_t max_y = std::int64_t{src.height} - 1;
  const std::size_t stride = std::size_t{src.width} * 3;
  const std::uint8_t* pixels = src.pixels.data();
  const std::size_t n = sampler.samples;
  const float count = static_cast<float>(n);
  std::uint64_t outside_pixels = 0;

  for (std::uint32_t y = first_row; y < end_row; ++y) {
    std::uint8_t* row = out.row(y);
    const float* row_x = sampler.row_x.data() + std::size_t{y} * n;
    const float* row_y = sampler.row_y.data() + std::size_t{y} * n;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const float* column_x = sampler.column_x.data() + std::size_t{x} * n;
      const float* column_y = sampler.column_y.data() + std::size_t{x} * n;
      float sum[3] = {0.0f, 0.0f, 0.0f};
      std::size_t outside = 0;
      for (std::size_t s = 0; s < n; ++s) {
        const float sx = column_x[s] + row_x[s];
        const float sy = column_y[s] + row_y[s];
        // Written as "not inside" so that a NaN position is white rather than an index.
        if (!(sx >= 0.0f && sy >= 0.0f && sx <= sampler.source_width && sy <= sampler.source_height)) {
          sum[0] += 255.0f;
          sum[1] += 255.0f;
          sum[2] += 255.0f;
          ++outside;
          continue;
        }
        const float px = sx - 0.5f;
        const float py = sy - 0.5f;
        // floor for the range [-0.5, size]: truncation, one step down for negative fractions.
        auto ix = static_cast<std::int64_t>(px);
        if (static_cast<float>(ix) > px) --ix;
        auto iy = static_cast<std::int64_t>(py);
        if (static_cast<float>(iy) > py) --iy;
        const float tx = px - static_cast<float>(ix);
        const float ty = py - static_cast<float>(iy);
        const std::size_t x0 = static_cast<std::size_t>(std::clamp<std::int64_t>(ix, 0, max_x)) * 3;
        const std::size_t x1 = static_cast<std::size_t>(std::clamp<std::int64_t>(ix + 1, 0, max_x)) * 3;
        const std::uint8_t* r0 = pixels + static_cast<std::size_t>(std::clamp<std::int64_t>(iy, 0, max_y)) * stride;
        const std::uint8_t* r1 = pixels + static_cast<std::size_t>(std::clamp<std::int64_t>(iy + 1, 0, max_y)) * stride;
        for (std::size_t c = 0; c < 3; ++c) {
          const float p00 = r0[x0 + c];
          const float p10 = r0[x1 + c];
          const float p01 = r1[x0 + c];
          const float p11 = r1[x1 + c];
          const float top = p00 + (p10 - p00) * tx;
          const float bottom = p01 + (p11 - p01) * tx;
          sum[c] += top + (bottom - top) * ty;
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        row[std::size_t{x} * 3 + c] = static_cast<std::uint8_t>(std::clamp(std::round(sum[c] / count), 0.0f, 255.0f));
      }
      if (2 * outside > n) ++outside_pixels;
    }
  }
  return outside_pixels;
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
    crown = (spec.height_mm - head) * 0.3f;
  }
  return std::max(crown, 0.5f);
}

std::uint32_t mm_to_px(float mm, float dpi) {
  // Divide first: 50.8 / 25.4 is exactly 2, so 2 in comes out as 600 px at 300 dpi.
  const float px = std::round(mm / MM_PER_INCH * dpi);
  if (!(px >= 1.0f)) return 1;
  if (px >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(px);
}

HeadMarks normalize_marks(HeadMarks marks, std::uint32_t width, std::uint32_t height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  for (Point* p : {&marks.top, &marks.chin}) {
    p->x = clamp_coordinate(p->x, w);
    p->y = clamp_coordinate(p->y, h);
  }
  if (distance(marks.top, marks.chin) < MIN_MARK_GAP) marks.chin.y = std::min(marks.top.y + MIN_MARK_GAP, h);
  if (distance(marks.top, marks.chin) < MIN_MARK_GAP) marks.top.y = std::max(marks.chin.y - MIN_MARK_GAP, 0.0f);
  return marks;
}

float tilt_degrees(HeadMarks marks) {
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
  frame.scale = d / (target_head_mm(spec) * k);

  const float c = crown_mm(spec) * k;
  const float half_width = static_cast<float>(frame.out_width) * 0.5f;
  frame.origin = {marks.top.x - frame.scale * (c * frame.down.x + half_width * frame.right.x),
                  marks.top.y - frame.scale * (c * frame.down.y + half_width * frame.right.y)};
  return frame;
}

FinishedPhoto render_finished(const RgbImage& source, const PhotoSpec& spec, HeadMarks marks, float dpi) {
  return render_finished(source, spec, marks, dpi, 0);
}

FinishedPhoto render_finished(const RgbImage& source, const PhotoSpec& spec, HeadMarks marks, float dpi,
                              unsigned threads) {
  FinishedPhoto result;
  result.frame = crop_frame(spec, marks, dpi);
  const CropFrame& f = result.frame;
  result.image = RgbImage(f.out_width, f.out_height);

  // Exactly 1.6 still takes one sample.
  const bool supersample = f.scale > SUPERSAMPLE_ABOVE;
  const float(*offsets)[2] = supersample ? FOUR_SAMPLES : ONE_SAMPLE;
  const std::size_t n = supersample ? 4 : 1;
  static_assert(std::size(FOUR_SAMPLES) == MAX_SAMPLES);

  Sampler sampler{source, n, {}, {}, {}, {}, static_cast<float>(source.width), static_cast<float>(source.height)};
  sampler.column_x.resize(std::size_t{f.out_width} * n);
  sampler.column_y.resize(std::size_t{f.out_width} * n);
  sampler.row_x.resize(std::size_t{f.out_height} * n);
  sampler.row_y.resize(std::size_t{f.out_height} * n);
  for (std::uint32_t x = 0; x < f.out_width; ++x) {
    for (std::size_t s = 0; s < n; ++s) {
      const float u = (static_cast<float>(x) + offsets[s][0]) * f.scale;
      sampler.column_x[std::size_t{x} * n + s] = f.origin.x + u * f.right.x;
      sampler.column_y[std::size_t{x} * n + s] = f.origin.y + u * f.right.y;
    }
  }
  for (std::uint32_t y = 0; y < f.out_height; ++y) {
    for (std::size_t s = 0; s < n; ++s) {
      const float v = (static_cast<float>(y) + offsets[s][1]) * f.scale;
      sampler.row_x[std::size_t{y} * n + s] = v * f.down.x;
      sampler.row_y[std::size_t{y} * n + s] = v * f.down.y;
    }
  }

  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS);
  threads = std::clamp(std::min(threads, f.out_height / MIN_ROWS_PER_THREAD), 1u, f.out_height);

  // Bands are independent and each pixel is computed the same way in any band, so the image does
  // not depend on the thread count; only the integer outside counts are combined.
  std::vector<std::uint64_t> outside(threads, 0);
  const auto band = [&](unsigned i) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{f.out_height} * i / threads);
    const auto end = static_cast<std::uint32_t>(std::uint64_t{f.out_height} * (i + 1) / threads);
    outside[i] = render_rows(sampler, result.image, first, end);
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    unsigned started = 1;
    try {
      for (; started < threads; ++started) workers.emplace_back(band, started);
    } catch (const std::system_error&) {
      // No thread to be had: the bands that found none are drawn here instead.
    }
    for (unsigned i = started; i < threads; ++i) band(i);
    band(0);
  }
  std::uint64_t outside_pixels = 0;
  for (std::uint64_t count : outside) outside_pixels += count;
  const std::uint64_t total = std::uint64_t{f.out_width} * f.out_height;
  result.outside_fraction = static_cast<float>(outside_pixels) / static_cast<float>(total);
  return result;
}

}  // namespace tavimoro
