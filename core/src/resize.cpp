#include "tavimoro/resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tavimoro {
namespace {

// Weights of one output position: the first source index and the normalised weights from there.
struct Taps {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::size_t offset = 0;  // into Filter::weights
};

struct Filter {
  std::vector<Taps> taps;
  std::vector<float> weights;
};

using Kernel = float (*)(float);

float triangle(float x) { return std::max(0.0f, 1.0f - std::fabs(x)); }

float lanczos3(float x) {
  x = std::fabs(x);
  if (x < 1e-6f) return 1.0f;
  if (x >= 3.0f) return 0.0f;
  const float pi_x = std::numbers::pi_v<float> * x;
  return 3.0f * std::sin(pi_x) * std::sin(pi_x / 3.0f) / (pi_x * pi_x);
}

// Output index i samples around source position (i + 0.5) * ratio; when shrinking, the kernel is
// widened by the ratio so that it still averages every source pixel.
Filter make_filter(std::uint32_t source_size, std::uint32_t target_size, Kernel kernel, float radius) {
  Filter filter;
  filter.taps.resize(target_size);
  const float ratio = static_cast<float>(source_size) / static_cast<float>(target_size);
  const float stretch = std::max(ratio, 1.0f);
  const float support = radius * stretch;
  for (std::uint32_t i = 0; i < target_size; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - support));
    left = std::clamp<std::int64_t>(left, 0, std::int64_t{source_size} - 1);
    auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    right = std::clamp<std::int64_t>(right, left + 1, std::int64_t{source_size});
    Taps& taps = filter.taps[i];
    taps.first = static_cast<std::uint32_t>(left);
    taps.count = static_cast<std::uint32_t>(right - left);
    taps.offset = filter.weights.size();
    float sum = 0;
    for (std::int64_t j = left; j < right; ++j) {
      // Distance between the centre of source pixel j and the output position's source centre, in
      // this order of operations: the face fixtures were reduced with exactly these floats.
      const float weight = kernel((static_cast<float>(j) - (centre - 0.5f)) / stretch);
      filter.weights.push_back(weight);
      sum += weight;
    }
    if (sum != 0) {
      for (std::uint32_t k = 0; k < taps.count; ++k) filter.weights[taps.offset + k] /= sum;
    }
  }
  return filter;
}

std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

// Streams one output row at a time: the vertical pass fills one float row, the horizontal pass
// turns it into bytes. The result equals a full vertical pass followed by a full horizontal pass,
// without holding a float copy of the whole image. Every output row depends only on the source, so
// rows [first, first + count) can be made on their own; `target` then points at row `first`.
void resize_rows(const std::uint8_t* source, std::uint32_t sw, std::uint32_t sh, std::uint8_t* target,
                 std::uint32_t tw, std::uint32_t th, std::uint32_t channels, Kernel kernel, float radius,
                 std::uint32_t first, std::uint32_t count) {
  const Filter vertical = make_filter(sh, th, kernel, radius);
  const Filter horizontal = make_filter(sw, tw, kernel, radius);
  const std::size_t source_stride = std::size_t{sw} * channels;
  std::vector<float> column_sums(source_stride);
  const std::uint32_t end = std::min(th, first + count);
  for (std::uint32_t y = first; y < end; ++y) {
    const Taps& vt = vertical.taps[y];
    std::fill(column_sums.begin(), column_sums.end(), 0.0f);
    for (std::uint32_t k = 0; k < vt.count; ++k) {
      const float w = vertical.weights[vt.offset + k];
      const std::uint8_t* row = source + (vt.first + k) * source_stride;
      for (std::size_t i = 0; i < source_stride; ++i) column_sums[i] += w * static_cast<float>(row[i]);
    }
    std::uint8_t* out = target + std::size_t{y - first} * tw * channels;
    for (std::uint32_t x = 0; x < tw; ++x) {
      const Taps& ht = horizontal.taps[x];
      for (std::uint32_t c = 0; c < channels; ++c) {
        float sum = 0;
        for (std::uint32_t k = 0; k < ht.count; ++k)
          sum += horizontal.weights[ht.offset + k] * column_sums[std::size_t{ht.first + k} * channels + c];
        out[std::size_t{x} * channels + c] = to_byte(sum);
      }
    }
  }
}

}  // namespace

RgbImage resize_triangle(const RgbImage& source, std::uint32_t width, std::uint32_t height) {
  RgbImage result(width, height);
  resize_rows(source.pixels.data(), source.width, source.height, result.pixels.data(), width, height, 3, triangle, 1.0f,
              0, height);
  return result;
}

void resize_triangle_rows(const RgbImage& source, std::uint32_t width, std::uint32_t height, std::uint32_t first_row,
                          std::uint32_t row_count, std::uint8_t* rows) {
  resize_rows(source.pixels.data(), source.width, source.height, rows, width, height, 3, triangle, 1.0f, first_row,
              row_count);
}

GrayImage resize_triangle(const GrayImage& source, std::uint32_t width, std::uint32_t height) {
  GrayImage result(width, height);
  resize_rows(source.pixels.data(), source.width, source.height, result.pixels.data(), width, height, 1, triangle, 1.0f,
              0, height);
  return result;
}

RgbImage resize_lanczos3(const RgbImage& source, std::uint32_t width, std::uint32_t height) {
  RgbImage result(width, height);
  resize_rows(source.pixels.data(), source.width, source.height, result.pixels.data(), width, height, 3, lanczos3, 3.0f,
              0, height);
  return result;
}

}  // namespace tavimoro
