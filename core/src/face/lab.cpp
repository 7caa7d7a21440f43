/*
 * Turns pyramid levels into the code maps that the boosted classifiers look up, and measures
 * whether a window has enough contrast. Codes are built in two steps, first sums of 3 x 3 blocks
 * and then comparisons between them, so that neighbouring codes share the sums.
 */
#include "face/lab.h"

#include <cmath>

namespace tavimoro::face {

void lab_codes(const std::uint8_t* level, std::int32_t width, std::int32_t row_begin, std::int32_t row_end,
               std::uint8_t* codes, std::vector<std::uint16_t>& block_sums) {
  // Block sums of rows row_begin .. row_end + 5 are all that codes of these rows compare.
  const std::size_t sums_width = static_cast<std::size_t>(width) - 2;
  // The outer blocks start 6 columns apart, which takes 6 more off the width - 2 block positions.
  // The sizes are unsigned, so width must be at least 8.
  const std::size_t code_width = static_cast<std::size_t>(width) - 8;
  // The bottom blocks start 6 rows below the code's row, so 48 code rows need 54 rows of sums.
  const std::int32_t sum_rows = row_end - row_begin + 6;
  block_sums.resize(sums_width * static_cast<std::size_t>(sum_rows));
  for (std::int32_t r = 0; r < sum_rows; ++r) {
    const std::uint8_t* p = level + static_cast<std::size_t>(row_begin + r) * static_cast<std::size_t>(width);
    std::uint16_t* sums = block_sums.data() + static_cast<std::size_t>(r) * sums_width;
    for (std::size_t c = 0; c < sums_width; ++c) {
      // Nine pixels add up to 2295 at most, well within 16 bits.
      std::uint16_t sum = 0;
      for (std::size_t j = 0; j < 3; ++j) {
        const std::uint8_t* q = p + j * static_cast<std::size_t>(width) + c;
        sum = static_cast<std::uint16_t>(sum + q[0] + q[1] + q[2]);
      }
      sums[c] = sum;
    }
  }
  for (std::int32_t r = row_begin; r < row_end; ++r) {
    const std::uint16_t* top = block_sums.data() + static_cast<std::size_t>(r - row_begin) * sums_width;
    const std::uint16_t* middle = top + 3 * sums_width;
    const std::uint16_t* bottom = top + 6 * sums_width;
    std::uint8_t* out = codes + static_cast<std::size_t>(r) * code_width;
    for (std::size_t c = 0; c < code_width; ++c) {
      const std::uint16_t z = middle[c + 3];
      // One bit per neighbour of the centre block, top left in the highest. Ties set the bit, so a
      // flat area gives 255.
      out[c] = static_cast<std::uint8_t>((z >= top[c]) << 7 | (z >= top[c + 3]) << 6 | (z >= top[c + 6]) << 5 |
                                         (z >= middle[c]) << 4 | (z >= middle[c + 6]) << 3 | (z >= bottom[c]) << 2 |
                                         (z >= bottom[c + 3]) << 1 | (z >= bottom[c + 6]));
    }
  }
}

bool window_has_contrast(const std::uint8_t* level, std::int32_t stride) {
  std::uint32_t sum = 0;
  std::uint32_t squares = 0;
  for (int y = 0; y < WINDOW_SIDE; ++y) {
    const std::uint8_t* p = level + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < WINDOW_SIDE; ++x) {
      sum += p[x];
      squares += std::uint32_t{p[x]} * p[x];
    }
  }
  constexpr double area = WINDOW_SIDE * WINDOW_SIDE;
  const double mean = static_cast<double>(sum) / area;
  const double mean_square = static_cast<double>(squares) / area;
  // If rounding made the difference negative, the root would be NaN and the comparison false, so
  // such a window fails too.
  const auto deviation = static_cast<float>(std::sqrt(mean_square - mean * mean));
  return deviation > 10.0f;
}

}  // namespace tavimoro::face
