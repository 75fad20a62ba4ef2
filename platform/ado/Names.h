// Names of tables, columns and connection-string keys, compared as the layer compares
// them: ASCII letters without regard to case, every other byte as it is.
#pragma once

#include <string>
#include <string_view>

namespace ado {

/// The byte with an ASCII capital made small.
inline char FoldedChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

/// The name with its ASCII capitals made small.
inline std::string FoldedName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = FoldedChar(c);
  return out;
}

/// Whether two names are equal without regard to ASCII case (fast enough to look a
/// field up by name for every value read).
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldedChar(a[i]) != FoldedChar(b[i])) return false;
  return true;
}

}  // namespace ado
