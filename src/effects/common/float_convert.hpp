// Float-to-integer conversions with defined results for every input. A plain C++
// cast of a value outside the target's range, an infinity or a NaN is undefined,
// so every such conversion in the effects goes through checkedTruncate.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero into a signed 64-bit value. NaN gives 0; values beyond the
// range (infinities included) saturate at its ends.
constexpr std::int64_t checkedTruncate(double value) {
  if (value != value) return 0;
  // 2^63 is exactly representable; every double below it truncates in range.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Truncates toward zero into a signed 32-bit value, saturating; NaN gives 0.
constexpr std::int32_t truncToInt32(double value) {
  const std::int64_t wide = checkedTruncate(value);
  if (wide > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (wide < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(wide);
}

// Truncates toward zero to 64 bits and keeps the low 32 bits (two's complement
// wrap); NaN gives 0. This is the 16.16 "fix" of the tunnel's coordinates, whose
// integer part wraps around the 256-pixel map.
constexpr std::int32_t wrapToInt32(double value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(checkedTruncate(value))));
}

// Rounds toward positive infinity into a signed 32-bit value, saturating; NaN gives 0.
inline std::int32_t ceilToInt32(double value) { return truncToInt32(std::ceil(value)); }
