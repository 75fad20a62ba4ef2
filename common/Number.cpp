// Typed whole numbers.
#include "common/Number.h"

#include <string>

#include "common/Variant.h"

namespace tw::num {

std::string OverflowText() {
  try {
    RaiseRuntime(err::Overflow);
  } catch (const Error& overflow) {
    return overflow.description();
  }
}

std::optional<int32_t> TypedLong(std::string_view text) { return TryWhole<int32_t>(Val(Variant(std::string(text)))); }

}  // namespace tw::num
