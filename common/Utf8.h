// UTF-8, the encoding of every text the system holds in memory and in its databases.
#pragma once

#include <cstddef>
#include <string_view>

namespace tw {

/// The number of characters of a UTF-8 text (its bytes that do not continue a character),
/// which is what a column width counts.
inline size_t CodePoints(std::string_view text) {
  size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace tw
