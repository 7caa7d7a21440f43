/*
 * Scales 8-bit images by linear interpolation in double precision. axis_taps works out, for each
 * output position, the first of two neighbouring source positions and their weights; resample_rows
 * applies the x taps to source rows and blends pairs of those rows with the y taps. An AVX2 path
 * is taken when it is built in and the processor has it, and plain code otherwise.
 */
#include "face/resample.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "face/simd.h"

namespace tavimoro::face {

// source_size must be at least 2, since every tap reads first and first + 1.
void axis_taps(std::int32_t source_size, std::span<AxisTaps> taps) {
  const double ratio = static_cast<double>(source_size) / static_cast<double>(taps.size());
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const double position = ratio * static_cast<double>(i);
    // The cap keeps first + 1 inside the source, and the weights then extrapolate. For 4 source
    // positions and 8 taps, the last position is 3.5, first is 2, far is 1.5 and near is -0.5.
    const std::int32_t first = std::min(static_cast<std::int32_t>(position), source_size - 2);
    const double far = position - first;
    taps[i] = {first, 1.0 - far, far};
  }
}

#if TAVIMORO_FACE_AVX2
namespace {

[[gnu::target("avx2")]] void interpolate_row(const std::uint8_t* p, const std::int32_t* columns, const double* near,
                                             const double* far, std::size_t dw, double* out) {
  // Rounds down to whole steps of four; a width of 10 gives 8, and the last two columns go through
  // the scalar loop below.
  const std::size_t wide = dw / 4 * 4;
  for (std::size_t x = 0; x < wide; x += 4) {
    std::uint16_t pairs[4];
    for (std::size_t i = 0; i < 4; ++i) std::memcpy(&pairs[i], p + columns[x + i], 2);
    interpolate_four(pairs, near + x, far + x, out + x);
  }
  for (std::size_t x = wide; x < dw; ++x) {
    const auto c = static_cast<std::size_t>(columns[x]);
    out[x] = near[x] * p[c] + far[x] * p[c + 1];
  }
}

// resample_rows four columns a step, each lane doing the plain form's double operations. The
// taps go into arrays of their own, and a column and its right neighbour come from one two-byte load.
[[gnu::target("avx2")]] void resample_rows_avx2(const std::uint8_t* source, std::int32_t sw,
                                                std::span<const AxisTaps> x_taps, std::span<const AxisTaps> y_taps,
                                                std::uint8_t* destination, std::int32_t row_begin, std::int32_t row_end,
                                                std::vector<double>& rows) {
  const std::size_t dw = x_taps.size();
  const std::size_t wide = dw / 4 * 4;
  std::vector<std::int32_t> columns(dw);
  // Four stretches of dw values: two interpolated source rows, then the near and the far weights.
  // The pointers are taken after the resize because it may move the storage.
  rows.resize(4 * dw);
  double* const near = rows.data() + 2 * dw;
  double* const far = near + dw;
  for (std::size_t x = 0; x < dw; ++x) {
    columns[x] = x_taps[x].first;
    near[x] = x_taps[x].near;
    far[x] = x_taps[x].far;
  }
  auto interpolate = [&](std::int32_t row, double* out) {
    interpolate_row(source + static_cast<std::size_t>(row) * static_cast<std::size_t>(sw), columns.data(), near, far,
                    dw, out);
  };
  for_each_blended_row(y_taps, static_cast<std::size_t>(row_begin), static_cast<std::size_t>(row_end), rows.data(),
                       rows.data() + dw, interpolate,
                       [&](std::size_t y, const AxisTaps& ty, const double* upper, const double* lower) {
                         std::uint8_t* out = destination + y * dw;
                         blend_four_rows(ty.near, ty.far, upper, lower, wide, out);
                         for (std::size_t x = wide; x < dw; ++x)
                           out[x] = wrap_to_byte(ty.near * upper[x] + ty.far * lower[x]);
                       });
}

}  // namespace
#endif

// rows is scratch that the call resizes and overwrites, so a caller can reuse it to save
// allocations, but calls running at the same time each need their own.
void resample_rows(const std::uint8_t* source, std::int32_t sw, std::span<const AxisTaps> x_taps,
                   std::span<const AxisTaps> y_taps, std::uint8_t* destination, std::int32_t row_begin,
                   std::int32_t row_end, std::vector<double>& rows) {
#if TAVIMORO_FACE_AVX2
  // The check has to come before the call, as the AVX2 function holds instructions that other
  // processors cannot execute.
  if (has_avx2()) return resample_rows_avx2(source, sw, x_taps, y_taps, destination, row_begin, row_end, rows);
#endif
  const std::size_t dw = x_taps.size();
  rows.resize(2 * dw);
  auto interpolate = [&](std::int32_t row, double* out) {
    const std::uint8_t* p = source + static_cast<std::size_t>(row) * static_cast<std::size_t>(sw);
    for (std::size_t x = 0; x < dw; ++x) {
      const AxisTaps& tx = x_taps[x];
      const auto c = static_cast<std::size_t>(tx.first);
      out[x] = tx.near * p[c] + tx.far * p[c + 1];
    }
  };
  blend_rows(y_taps, static_cast<std::size_t>(row_begin), static_cast<std::size_t>(row_end), dw, rows.data(),
             rows.data() + dw, interpolate, destination);
}

}  // namespace tavimoro::face
