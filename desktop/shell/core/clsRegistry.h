// clsRegistry: keys and values addressed by a path array whose first element is a hive name
// ("HKEY_LOCAL_MACHINE", "Software", "Quobel, Inc.", ...). It holds no state: each method
// reaches the store behind the hive afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Variant.h"

namespace tw {

class SettingsStore;

/// An open key: the store behind its hive and its key path. False when nothing is open.
struct RegKeyHandle {
  SettingsStore* store = nullptr;
  std::string path;
  explicit operator bool() const { return store != nullptr; }
};

class clsRegistry {
 public:
  /// A path array: element 0 the hive name, then the key path's components (and, for
  /// SaveValue, DeleteValue and GetValue, the value's name last; "" is the key's default value).
  using PathArray = std::vector<std::string>;

  /// Sets `CombinedPath` to the components after element 0 joined with single backslashes
  /// (NULs removed), followed by one NUL, and `RootKey` to the handle of the hive named by
  /// element 0. False, with `RootKey` left as it was, when element 0 is none of the seven
  /// hive names (exact, upper case).
  bool KeyPath(uint32_t& RootKey, std::string& CombinedPath, const PathArray& HiveName) const;

  /// Opens the key that the whole array names; with `CreateIfNeeded` a missing key is created
  /// (a failed create raises tw::Error). Nothing is open when the hive has no store or the key
  /// does not exist.
  RegKeyHandle OpenKey(bool CreateIfNeeded, const PathArray& HiveName) const;
  /// Closes a key (nothing to release; kept for callers that pair it with OpenKey).
  void CloseKey(const RegKeyHandle& keyhandle) const;

  /// Writes a text value (as it is, an empty text included), creating the key. A write that
  /// cannot be made raises tw::Error.
  void SaveValue(const std::string& text, const PathArray& HiveName) const;
  /// The names of the key's subkeys; none when the key cannot be opened.
  std::vector<std::string> GetKeys(const PathArray& HiveName) const;
  /// The names of the key's values in stored order, up to the first whose text does not fit
  /// a 1024-byte read; none when the key cannot be opened.
  std::vector<std::string> GetValues(const PathArray& HiveName) const;
  /// Deletes a value, creating its key when missing: true when the value existed. A write
  /// that cannot be made raises tw::Error.
  bool DeleteValue(const PathArray& HiveName) const;
  /// The value's text up to its first NUL, or a DWORD's number as a Long; Empty when the key
  /// or value is absent or the text does not fit a 1024-byte read. A DWORD of 2^31 or more
  /// raises the overflow error (6).
  Variant GetValue(const PathArray& HiveName) const;
  /// A text dump of the key, its values (`> name = "text"`, a DWORD `> name = &H0000000A`)
  /// and, after them, each subkey (`name: default value`) followed by its own dump indented
  /// four more blanks; lines end in CR LF. A key that cannot be opened shows
  /// "Error opening key." and answers "".
  std::string GetKeyInfo(int16_t Indent, const PathArray& HiveName) const;
};

}  // namespace tw
