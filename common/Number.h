// Checked conversions of numbers to the whole-number types that columns, counters and
// widgets hold: a value that does not fit raises Overflow (6), or answers nothing from the
// Try forms; it never wraps into another number.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/Error.h"

namespace tw::num {

/// The value as Int: a fraction rounds to the nearest whole number, halves to even (as the
/// system's own conversions round); nullopt when the value is not finite or Int cannot
/// hold it. Whole numbers of another width are only range-checked.
template <std::integral Int, class From>
  requires std::is_arithmetic_v<From>
std::optional<Int> TryWhole(From value) {
  using Limits = std::numeric_limits<Int>;
  if constexpr (std::is_floating_point_v<From>) {
    const double r = std::nearbyint(static_cast<double>(value));
    // Compared as doubles: the bounds of every type up to 32 bits are exact, and for 64
    // bits the upper bound rounds up to 2^63, which is itself out of range.
    if (!(r >= static_cast<double>(Limits::min()) && r < static_cast<double>(Limits::max()) + 1.0)) return std::nullopt;
    return static_cast<Int>(r);
  } else {
    if (!std::in_range<Int>(value)) return std::nullopt;
    return static_cast<Int>(value);
  }
}

/// As TryWhole; raises Overflow when the value does not fit.
template <std::integral Int, class From>
  requires std::is_arithmetic_v<From>
Int Whole(From value) {
  const std::optional<Int> whole = TryWhole<Int>(value);
  if (!whole) RaiseRuntime(err::Overflow);
  return *whole;
}

/// The column types by their names: Long (32-bit), Integer (16-bit), Byte (0 to 255).
template <class From>
int32_t Long(From value) { return Whole<int32_t>(value); }
template <class From>
int16_t Integer(From value) { return Whole<int16_t>(value); }
template <class From>
uint8_t Byte(From value) { return Whole<uint8_t>(value); }

/// Raises Overflow for the setting `element` of configuration list `list`, whose value `value`
/// lies outside `least` to `most`: the description names the list and the element, so the
/// clerk knows which setting to correct.
[[noreturn]] void RaiseSettingOverflow(double value, int32_t list, int32_t element, int64_t least, int64_t most);

/// A whole-number setting, element `element` of configuration list `list`, as Int; a value
/// that does not fit raises Overflow naming the setting (RaiseSettingOverflow).
template <std::integral Int>
Int Setting(double value, int32_t list, int32_t element) {
  if (const std::optional<Int> whole = TryWhole<Int>(value)) return *whole;
  RaiseSettingOverflow(value, list, element, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
}

/// The leading number of a typed text, as a box reads it ("12abc" reads 12, an empty box 0),
/// as a Long; nullopt when it does not fit.
std::optional<int32_t> TypedLong(std::string_view text);

/// The value of the decimal number a typed text begins with, as the clerk's entries are
/// read: blanks before and between its characters skipped ("9 30" reads 930, " 1 2.5x"
/// 12.5), then a sign, digits and one decimal point; a text that begins with no number reads
/// 0. Only decimal digits count: "0x1A" reads 0, "9e99" reads 9.
double TypedNumber(std::string_view text);

/// The description a number that does not fit carries ("Overflow"), for the refusals
/// that show it without raising.
std::string OverflowText();

/// A whole number of pixels or points from a computed length: the fraction dropped
/// (Truncate) or rounded half away from zero (Nearest); raises Overflow when it does not fit.
template <std::integral Int = int>
Int Truncate(double value) { return Whole<Int>(std::trunc(value)); }
template <std::integral Int = int>
Int Nearest(double value) { return Whole<Int>(std::round(value)); }

}  // namespace tw::num
