// Small text chores shared by screens, processes and reports: a value's text with Null
// read as empty, and a text without its leading and trailing blanks.
#pragma once

#include <string>
#include <string_view>

#include "common/Variant.h"

namespace tw {

/// The value's text form (Variant::toText); Null and Empty give the empty text.
std::string TextOrEmpty(const Variant& value);

/// The text without leading and trailing blanks (spaces only; tabs and line ends stay).
std::string TrimBlanks(std::string_view text);

}  // namespace tw
