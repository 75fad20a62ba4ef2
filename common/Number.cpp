// Typed whole numbers.
#include "common/Number.h"

#include <string>
#include <utility>

#include "common/Variant.h"

namespace tw::num {

std::string OverflowText() {
  try {
    RaiseRuntime(err::Overflow);
  } catch (const Error& overflow) {
    return overflow.description();
  }
}

double TypedNumber(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t') kept += c;
  return Val(Variant(std::move(kept)));
}

std::optional<int32_t> TypedLong(std::string_view text) { return TryWhole<int32_t>(Val(Variant(std::string(text)))); }

}  // namespace tw::num
