// Money in ten-thousandths.
#include "common/Money.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Error.h"
#include "common/Number.h"
#include "common/Variant.h"

namespace tw::money {

// std::round rounds halves away from zero before TryWhole's check, so TryWhole's own half-to-even
// rounding never comes into play here.
std::optional<int32_t> TryFromUnits(double units) { return num::TryWhole<int32_t>(std::round(units * kUnit)); }

int32_t FromUnits(double units) { return num::Whole<int32_t>(std::round(units * kUnit)); }

std::optional<int32_t> TryFromTyped(std::string_view text) {
  // This product is not rounded first, so TryWhole rounds it, halves to even.
  return num::TryWhole<int32_t>(Val(Variant(std::string(text))) * kUnit);
}

int32_t FromTyped(std::string_view text) {
  const std::optional<int32_t> amount = TryFromTyped(text);
  if (!amount) RaiseRuntime(err::Overflow);
  return *amount;
}

double ToUnits(int32_t amount) { return static_cast<double>(amount) / kUnit; }

std::string Format(int64_t amount) {
  const bool negative = amount < 0;
  // Unsigned, so that the most negative amount has a magnitude too.
  const uint64_t a = negative ? 0ULL - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  // `a` is in ten-thousandths, and adding 50 before dividing by 100 rounds the magnitude to whole
  // cents, halves away from zero. For example, -2550 gives a = 2550 and cents = 26, which prints
  // as "-0.26".
  const uint64_t cents = (a + 50) / 100;
  char buf[48];
  // The minus sign is left out when the cents round to zero, so -49 prints "0.00" rather than
  // "-0.00".
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative && cents ? "-" : "",
                static_cast<unsigned long long>(cents / 100), static_cast<unsigned long long>(cents % 100));
  return buf;
}

std::optional<int32_t> Parse(std::string_view text) {
  std::string clean;
  for (char c : text) {
    // A '$', ',' or blank is dropped wherever it stands, so "$1,234.56" becomes "1234.56"; any
    // other letter makes the text no amount.
    if (c == '$' || c == ',' || std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+')
      return std::nullopt;
    clean += c;
  }
  if (clean.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(clean.c_str(), &end);
  // strtod must use every kept character, so "1.2.3" or "12-" is refused rather than read in part.
  if (end != clean.c_str() + clean.size() || !std::isfinite(value)) return std::nullopt;
  return TryFromUnits(value);
}

}  // namespace tw::money
