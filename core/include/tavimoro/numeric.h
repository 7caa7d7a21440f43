#pragma once
// The one conversion of a float to an integer type that cannot be undefined: NaN gives 0, values
// beyond the type's range give its nearest end, everything else is truncated toward zero.
#include <cmath>
#include <concepts>
#include <limits>

namespace tavimoro {

template <std::integral Int>
constexpr Int saturate_cast(double value) {
  if (!(value == value)) return 0;  // NaN
  // Compared in double, where both ends of every 64-bit type are exact powers of two (or zero).
  constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double past_highest = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  if (value <= lowest) return std::numeric_limits<Int>::min();
  if (value >= past_highest) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace tavimoro
