#pragma once
// The detector's one bilinear resampler, used for the pyramid levels and for every window crop.
// Its results only match the trained model bit for bit with this exact arithmetic: double
// precision, ratio times index, truncation instead of rounding, and the low 8 bits of the result.
#include <cstdint>
#include <span>
#include <vector>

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
inline std::uint8_t wrap_to_byte(double value) {
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(value));
}

inline std::uint8_t blend(const AxisTaps& tx, const AxisTaps& ty, double p00, double p10, double p01, double p11) {
  return wrap_to_byte(ty.near * (tx.near * p00 + tx.far * p10) + ty.far * (tx.near * p01 + tx.far * p11));
}

// Resamples source (sw x sh, at least 2 x 2) into destination rows [row_begin, row_end) of a dw-wide
// image, given the taps of both axes. Rows are independent, so callers may split them up. rows is
// scratch for two interpolated source rows, grown as needed.
void resample_rows(const std::uint8_t* source, std::int32_t sw, std::span<const AxisTaps> x_taps,
                   std::span<const AxisTaps> y_taps, std::uint8_t* destination, std::int32_t row_begin,
                   std::int32_t row_end, std::vector<double>& rows);

}  // namespace tavimoro::face
