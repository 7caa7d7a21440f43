#pragma once
// The detector's one bilinear resampler, used for the pyramid levels and for every window crop.
// Its results only match the trained model bit for bit with this exact arithmetic: double
// precision, ratio times index, truncation instead of rounding, and the low 8 bits of the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "simd.h"

namespace tavimoro::face {

// Where destination index i reads along one axis: source index first[i] and first[i] + 1 with
// weights near[i] and far[i]. far can exceed 1 at the end of an enlarged axis (the routine
// extrapolates there), which is why the result wraps instead of saturating.
struct AxisTaps {
  std::int32_t first = 0;
  double near = 0;
  double far = 0;
};

// Fills taps for resampling source_size to taps.size(); source_size must be at least 2.
void axis_taps(std::int32_t source_size, std::span<AxisTaps> taps);

// Truncates toward zero and keeps the low 8 bits (-25.3 gives 231, 382.5 gives 126). The values
// that reach here stay far inside the 32-bit range, so the cast is defined.
inline std::uint8_t wrap_to_byte(double value) { return static_cast<std::uint8_t>(static_cast<std::int32_t>(value)); }

inline std::uint8_t blend(const AxisTaps& tx, const AxisTaps& ty, double p00, double p10, double p01, double p11) {
  return wrap_to_byte(ty.near * (tx.near * p00 + tx.far * p10) + ty.far * (tx.near * p01 + tx.far * p11));
}

// Steps through the output rows [row_begin, row_end), each of which blends two source rows that
// interpolate(row, out) has interpolated horizontally into scratch rows: upper and lower always hold the
// two the current output row reads, and a source row shared by neighbouring outputs is interpolated once.
// blend(y, taps, upper, lower) then writes output row y. Each output does the same double operations in
// the same order as blending four pixels per output pixel, so the bytes are identical.
template <typename Interpolate, typename Blend>
void for_each_blended_row(std::span<const AxisTaps> y_taps, std::size_t row_begin, std::size_t row_end, double* upper,
                          double* lower, Interpolate interpolate, Blend blend) {
  std::int32_t upper_row = -2;
  for (std::size_t y = row_begin; y < row_end; ++y) {
    const AxisTaps& ty = y_taps[y];
    if (ty.first == upper_row + 1) {
      std::swap(upper, lower);
      interpolate(ty.first + 1, lower);
    } else if (ty.first != upper_row) {
      interpolate(ty.first, upper);
      interpolate(ty.first + 1, lower);
    }
    upper_row = ty.first;
    blend(y, ty, upper, lower);
  }
}

// Writes destination rows [row_begin, row_end) of a `width`-wide image, the blend one pixel at a time;
// upper and lower are scratch rows of `width` doubles.
template <typename Interpolate>
void blend_rows(std::span<const AxisTaps> y_taps, std::size_t row_begin, std::size_t row_end, std::size_t width,
                double* upper, double* lower, Interpolate interpolate, std::uint8_t* destination) {
  for_each_blended_row(y_taps, row_begin, row_end, upper, lower, interpolate,
                       [&](std::size_t y, const AxisTaps& ty, const double* up, const double* low) {
                         std::uint8_t* out = destination + y * width;
                         for (std::size_t x = 0; x < width; ++x)
                           out[x] = wrap_to_byte(ty.near * up[x] + ty.far * low[x]);
                       });
}

#if TAVIMORO_FACE_AVX2
// near * left + far * right for four columns, from each column's two-byte pair (left in the low byte).
[[gnu::target("avx2")]] inline void interpolate_four(const std::uint16_t* pairs, const double* near, const double* far,
                                                     double* out) {
  const __m128i words = _mm_setr_epi32(pairs[0], pairs[1], pairs[2], pairs[3]);
  const __m256d left = _mm256_cvtepi32_pd(_mm_and_si128(words, _mm_set1_epi32(0xff)));
  const __m256d right = _mm256_cvtepi32_pd(_mm_srli_epi32(words, 8));
  _mm256_storeu_pd(
      out, _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(near), left), _mm256_mul_pd(_mm256_loadu_pd(far), right)));
}

// The blend of two interpolated rows, four columns a step over [0, count), count a multiple of 4:
// truncated to 32 bits and the low byte kept, as wrap_to_byte.
[[gnu::target("avx2")]] inline void blend_four_rows(double near, double far, const double* upper, const double* lower,
                                                    std::size_t count, std::uint8_t* out) {
  const __m256d ty_near = _mm256_set1_pd(near), ty_far = _mm256_set1_pd(far);
  for (std::size_t x = 0; x < count; x += 4) {
    const __m256d value = _mm256_add_pd(_mm256_mul_pd(ty_near, _mm256_loadu_pd(upper + x)),
                                        _mm256_mul_pd(ty_far, _mm256_loadu_pd(lower + x)));
    const __m128i low = _mm_and_si128(_mm256_cvttpd_epi32(value), _mm_set1_epi32(0xff));
    const __m128i words = _mm_packus_epi32(low, low);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out + x, &bytes, 4);
  }
}
#endif

// Resamples source (sw x sh, at least 2 x 2) into destination rows [row_begin, row_end) of a dw-wide
// image, given the taps of both axes. Rows are independent, so callers may split them up. rows is
// scratch for two interpolated source rows, grown as needed.
void resample_rows(const std::uint8_t* source, std::int32_t sw, std::span<const AxisTaps> x_taps,
                   std::span<const AxisTaps> y_taps, std::uint8_t* destination, std::int32_t row_begin,
                   std::int32_t row_end, std::vector<double>& rows);

}  // namespace tavimoro::face
