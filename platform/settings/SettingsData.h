// The contents of one settings hive held in memory: registry-like keys with named values
// (texts and 32-bit numbers), and their INI text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

/// The kinds of value a key holds, as a registry key holds REG_SZ and REG_DWORD values.
enum class ValueType { Text, Dword };

/// One value with its kind. A 32-bit number (DWORD) is written the way a registry export
/// writes it, "dword:" and eight hexadecimal digits; that is also its text here.
struct TypedValue {
  ValueType type = ValueType::Text;
  std::string text;     ///< the text; for a DWORD its written form ("dword:51544b57")
  uint32_t number = 0;  ///< the DWORD's number; 0 for a text
  bool operator==(const TypedValue&) const = default;
};

/// The written form of a DWORD: "dword:" and eight lower-case hexadecimal digits.
std::string DwordText(uint32_t number);
/// The number of a DWORD's written form ("dword:" in any case and exactly eight hexadecimal
/// digits); nothing for any other text.
std::optional<uint32_t> ParseDword(std::string_view text);

/// A hive of keys addressed by backslash-separated paths ("Software\Quobel, Inc.\Tarnwick").
/// Key paths and value names match without regard to ASCII case; the spelling first written
/// is kept. Empty path components are ignored, so "A\\B\" and "A\B" are the same key; the
/// empty path is the hive's root. A key exists when it was created or when a key below it
/// exists, as a registry key's parents do.
class SettingsData {
 public:
  /// Reads the INI text form. Accepts LF, CR LF and CR line ends, a UTF-8 byte-order mark,
  /// comment lines starting with ';' or '#', and blanks around names, values and brackets.
  /// A repeated section adds to the first one; a value name repeated in a section takes the
  /// last value given (a line appended by hand wins, as whoever appended it means), in the
  /// place of the first, so that ToText writes it once. A value written as a DWORD
  /// ("dword:0000000a") is a number; every other value a text. Lines that are not settings
  /// are passed over: ask NotSettings first for a file that must be settings.
  static SettingsData Parse(std::string_view text);

  /// Why `text` is not the INI text form of a hive, in words that follow "it is not settings:
  /// " ("line 3 is neither a [section], a name=value line, a comment nor blank"); nothing when
  /// every line is a [section], a name=value line (the name may be empty), a comment or blank.
  /// Control characters (NUL among them) other than tab and the line ends are never settings:
  /// ToText writes them as %XX, so only another kind of file holds them.
  static std::optional<std::string> NotSettings(std::string_view text);

  /// Writes the INI text form: one [key path] section per key, name=value lines in stored
  /// order. Characters that would not survive a line (%, control characters, blanks at either
  /// end, '=' in a name and a name's leading '[', ';' or '#') are written as %XX, and so is
  /// the first character of a text that would read back as a DWORD, so that
  /// Parse(ToText()) gives back every key, name, value and kind exactly.
  std::string ToText() const;

  /// The value's text, or nothing when the key or the value is absent. A DWORD answers its
  /// written form ("dword:0000000a").
  std::optional<std::string> GetValue(std::string_view keyPath, std::string_view name) const;
  /// The value with its kind, or nothing when the key or the value is absent.
  std::optional<TypedValue> GetTypedValue(std::string_view keyPath, std::string_view name) const;
  /// Writes a text value, creating the key (and so its parents) when needed.
  void SetValue(std::string_view keyPath, std::string_view name, std::string_view value);
  /// Writes a DWORD value, creating the key (and so its parents) when needed.
  void SetDwordValue(std::string_view keyPath, std::string_view name, uint32_t number);
  /// Removes the value; a missing key or value is left as it is.
  void DeleteValue(std::string_view keyPath, std::string_view name);
  /// Creates the key, without values, when it does not exist.
  void CreateKey(std::string_view keyPath);
  /// Removes the key with its values and every key below it; its parent key stays.
  /// The empty path (the root) removes every key.
  void DeleteKey(std::string_view keyPath);
  /// True when the key exists (the root always does).
  bool KeyExists(std::string_view keyPath) const;
  /// The names of the key's values in stored order; none for a missing key.
  std::vector<std::string> ValueNames(std::string_view keyPath) const;
  /// The key's (name, value) pairs in stored order (a DWORD as its written form); none for a
  /// missing key.
  std::vector<std::pair<std::string, std::string>> Values(std::string_view keyPath) const;
  /// The key's values with their kinds, in stored order; none for a missing key.
  std::vector<std::pair<std::string, TypedValue>> TypedValues(std::string_view keyPath) const;
  /// The names of the key's direct subkeys, in the order they were first written.
  std::vector<std::string> SubKeys(std::string_view keyPath) const;

  /// Equality of names as the hive matches them (ASCII letters without regard to case).
  static bool SameName(std::string_view a, std::string_view b);

  bool operator==(const SettingsData&) const = default;

 private:
  struct Value {
    std::string name;
    std::string text;  // a DWORD's written form
    ValueType type = ValueType::Text;
    bool operator==(const Value&) const = default;
  };

  void Store(std::string_view keyPath, std::string_view name, std::string text, ValueType type);
  struct Key {
    std::string path;  // normalised: components joined by single backslashes
    std::vector<Value> values;
    bool operator==(const Key&) const = default;
  };

  const Key* FindKey(std::string_view normalPath) const;
  Key* FindKey(std::string_view normalPath);
  Key& AddKey(std::string_view normalPath);
  std::string Spelling(std::string_view normalPath) const;

  std::vector<Key> keys_;
};

}  // namespace tw
