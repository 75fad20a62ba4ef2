// Money is a 32-bit integer of ten-thousandths of the currency unit (1.00 is 10000),
// shown with two decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::money {

inline constexpr int32_t kUnit = 10000;

/// An amount in currency units rounded to the nearest ten-thousandth; raises Overflow
/// when it does not fit.
int32_t FromUnits(double units);
/// As FromUnits; nullopt when it does not fit.
std::optional<int32_t> TryFromUnits(double units);
/// A typed amount as a money box reads it: its leading number ("12.50", "12abc" reads 12,
/// an empty box 0) in ten-thousandths, halves to even; nullopt when it does not fit.
std::optional<int32_t> TryFromTyped(std::string_view text);
/// As TryFromTyped; raises Overflow when it does not fit.
int32_t FromTyped(std::string_view text);
/// The amount in currency units.
double ToUnits(int32_t amount);
/// The amount with two decimals and no thousands separators ("1234.50", "-0.25"), halves
/// of a cent rounded away from zero. Takes 64 bits, so that totals of many amounts, which
/// can pass the 32-bit range, are shown exactly too.
std::string Format(int64_t amount);
/// Reads a typed amount ("12", "12.5", "$1,234.56", "-3.25"); nullopt when it is no
/// amount or does not fit.
std::optional<int32_t> Parse(std::string_view text);

}  // namespace tw::money
