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

/// Whether byte position `at` of a UTF-8 text falls between two characters (the start, the
/// end, or a byte that does not continue a character), so that cutting there keeps both
/// halves whole.
inline bool IsCharacterBoundary(std::string_view text, size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

/// The number of bytes of the character that starts at `at`: the lead byte and the bytes
/// that continue it; 0 at the end of the text.
inline size_t CharacterLength(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  size_t end = at + 1;
  while (!IsCharacterBoundary(text, end)) ++end;
  return end - at;
}

}  // namespace tw
