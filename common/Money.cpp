// Money in ten-thousandths.
#include "common/Money.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Error.h"

namespace tw::money {

int32_t FromUnits(double units) {
  double scaled = std::round(units * kUnit);
  if (!(scaled >= INT32_MIN && scaled <= INT32_MAX)) RaiseRuntime(err::Overflow);
  return static_cast<int32_t>(scaled);
}

double ToUnits(int32_t amount) { return static_cast<double>(amount) / kUnit; }

std::string Format(int64_t amount) {
  const bool negative = amount < 0;
  // Unsigned, so that the most negative amount has a magnitude too.
  const uint64_t a = negative ? 0ULL - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  const uint64_t cents = (a + 50) / 100;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative && cents ? "-" : "",
                static_cast<unsigned long long>(cents / 100), static_cast<unsigned long long>(cents % 100));
  return buf;
}

std::optional<int32_t> Parse(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c == '$' || c == ',' || std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+')
      return std::nullopt;
    clean += c;
  }
  if (clean.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(clean.c_str(), &end);
  if (end != clean.c_str() + clean.size() || !std::isfinite(value)) return std::nullopt;
  double scaled = std::round(value * kUnit);
  if (!(scaled >= INT32_MIN && scaled <= INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(scaled);
}

}  // namespace tw::money
