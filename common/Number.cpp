// Typed whole numbers.
#include "common/Number.h"

#include <sstream>
#include <string>
#include <utility>

#include "common/Variant.h"

namespace tw::num {

std::string OverflowText() {
  // The description comes from raising Overflow and catching it, so it matches the words that
  // raising shows.
  try {
    RaiseRuntime(err::Overflow);
  } catch (const Error& overflow) {
    return overflow.description();
  }
}

double TypedNumber(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  // Blanks and tabs are removed wherever they stand before Val reads the text, so "9 30" reads
  // 930.
  for (char c : text)
    if (c != ' ' && c != '\t') kept += c;
  return Val(Variant(std::move(kept)));
}

void RaiseSettingOverflow(double value, int32_t list, int32_t element, int64_t least, int64_t most) {
  std::ostringstream text;
  // With a precision of 15, the value prints with up to 15 significant digits.
  text.precision(15);
  text << OverflowText() << ": configuration list " << list << ", element " << element << " is " << value
       << "; this setting must lie between " << least << " and " << most << ".";
  throw Error(err::Overflow, text.str());
}

// Blanks are kept here, unlike in TypedNumber, and TryWhole rounds the leading number Val reads,
// halves to even.
std::optional<int32_t> TypedLong(std::string_view text) { return TryWhole<int32_t>(Val(Variant(std::string(text)))); }

}  // namespace tw::num
