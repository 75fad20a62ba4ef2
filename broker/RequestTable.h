// The request table: for every code that has (or will have) a handler, the keys the
// dispatch reads and the kind each is converted to before the handler sees it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Variant.h"

namespace tw {

/// What the dispatch makes of one key before it reaches the handler.
enum class KeyKind {
  Text,             ///< the key's text form (String)
  Long,             ///< a signed 32-bit integer (Long); overflow and non-numbers fail
  Integer,          ///< a signed 16-bit integer (Integer); overflow and non-numbers fail
  Date,             ///< the key as a date (Date)
  DateThroughText,  ///< the key's text read as a date (Date)
  Flag,             ///< the key as a Boolean
  FilterText,       ///< the key's text with StripQuotes applied (String)
  Unconverted,      ///< the Variant itself
};

/// One key the dispatch reads.
struct KeySpec {
  KeyKind kind;
  /// When the key array ends before this key, 0 of the kind (for a text, the empty text) is
  /// passed instead of failing.
  bool zeroWhenMissing = false;
};

/// A code that has a handler: its keys in order, and a fixed key appended after them.
struct RequestSpec {
  int32_t code;
  const char* name;
  std::vector<KeySpec> keys;
  /// A text passed after the converted keys (the change kind of bkrMod_Change/Delete), or nullptr.
  const char* appendedKey = nullptr;
};

/// The spec of a code that has a handler, or nullptr for markers, codes without a
/// handler (bkrDB_Version, bkrMakeNew, bkrSave) and codes outside every range.
const RequestSpec* FindRequestSpec(int32_t code);

/// Every entry of the table, in code order.
const std::vector<RequestSpec>& RequestSpecs();

/// Converts the keys that `spec` reads from the array Variant `key`. A missing key raises
/// 9 (subscript out of range); a key that does not convert raises the conversion's error.
std::vector<Variant> ConvertKeys(const RequestSpec& spec, const Variant& key);

}  // namespace tw
