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
                   std::int32_t row_end) {
  const std::size_t dw = x_taps.size();
  for (std::int32_t y = row_begin; y < row_end; ++y) {
    const AxisTaps& ty = y_taps[static_cast<std::size_t>(y)];
    const std::uint8_t* upper = source + static_cast<std::size_t>(ty.first) * static_cast<std::size_t>(sw);
    const std::uint8_t* lower = upper + sw;
    std::uint8_t* out = destination + static_cast<std::size_t>(y) * dw;
    for (std::size_t x = 0; x < dw; ++x) {
      const AxisTaps& tx = x_taps[x];
      const auto c = static_cast<std::size_t>(tx.first);
      out[x] = blend(tx, ty, upper[c], upper[c + 1], lower[c], lower[c + 1]);
    }
  }
}

}  // namespace tavimoro::face
