#include "face/resample.h"

#include <algorithm>

namespace tavimoro::face {

void axis_taps(std::int32_t source_size, std::span<AxisTaps> taps) {
  const double ratio = static_cast<double>(source_size) / static_cast<double>(taps.size());
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const double position = ratio * static_cast<double>(i);
    const std::int32_t first = std::min(static_cast<std::int32_t>(position), source_size - 2);
    const double far = position - first;
    taps[i] = {first, 1.0 - far, far};
  }
}

void resample_rows(const std::uint8_t* source, std::int32_t sw, std::span<const AxisTaps> x_taps,
                   std::span<const AxisTaps> y_taps, std::uint8_t* destination, std::int32_t row_begin,
                   std::int32_t row_end, std::vector<double>& rows) {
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
