// The names of the locks that programs sharing one database take in turn before they look at
// rows and then add to them: the same number in every program, build and workstation, so
// that a HotSync and a clerk's save meet on the same lock.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::lockkey {

/// Storing citations of ticket book `book`: whoever looks for a citation of the book and then
/// adds one holds it from before the look until its transaction ends ("TWKC" and the book's
/// number, in a range of keys of its own).
constexpr int64_t BookCitations(int32_t book) {
  return static_cast<int64_t>((uint64_t{0x54574B43} << 32) | static_cast<uint32_t>(book));
}

/// Storing the chalk marks of the handheld whose HotSync user is `handheldId` (compared
/// without regard to case, as the database compares it): "TWKE" and an FNV-1a hash of the
/// name with its ASCII letters folded.
constexpr int64_t HandheldChalk(std::string_view handheldId) {
  uint32_t hash = 2166136261u;
  for (char c : handheldId) {
    const unsigned char byte = static_cast<unsigned char>(c);
    hash ^= (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
    hash *= 16777619u;
  }
  return static_cast<int64_t>((uint64_t{0x54574B45} << 32) | hash);
}

}  // namespace tw::lockkey
