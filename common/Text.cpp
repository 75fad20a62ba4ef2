// Text chores: Null as empty, blanks trimmed.
#include "common/Text.h"

namespace tw {

std::string TextOrEmpty(const Variant& value) {
  return value.isNull() || value.isEmpty() ? std::string() : value.toText();
}

std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace tw
