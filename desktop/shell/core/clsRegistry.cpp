// Registry keys addressed by path arrays, over the settings stores.
#include "desktop/shell/core/clsRegistry.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/shell/core/Registry.h"
#include "platform/settings/SettingsStore.h"

namespace tw {

namespace {

constexpr size_t kReadBuffer = 1024;     // value data, terminating NUL included
constexpr size_t kSubkeyNameBuffer = 256;  // GetKeyInfo's subkey names and default values

constexpr std::pair<const char*, uint32_t> kHives[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},         {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},       {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA}, {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// The key path without the trailing NUL that KeyPath hands on.
std::string StorePath(std::string combined) {
  while (!combined.empty() && combined.back() == '\0') combined.pop_back();
  return combined;
}

// The array without its last element (the value name), and that name.
std::pair<clsRegistry::PathArray, std::string> SplitValueName(const clsRegistry::PathArray& array) {
  if (array.size() < 2) return {array, {}};
  return {clsRegistry::PathArray(array.begin(), array.end() - 1), array.back()};
}

std::optional<TypedValue> ReadValue(const RegKeyHandle& key, const std::string& name) {
  try {
    return key.store->GetTypedValue(key.path, name);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// A text whose data (with its terminating NUL) does not fit a 1024-byte read; a DWORD
// always fits.
bool TooLongToRead(const TypedValue& value) {
  return value.type == ValueType::Text && value.text.size() + 1 > kReadBuffer;
}

// A DWORD as GetKeyInfo shows it: "&H" and its four bytes, most significant first.
std::string HexText(uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "&H%08X", static_cast<unsigned>(number));
  return text;
}

}  // namespace

// Example: {"HKEY_CURRENT_USER", "Software", "A", "", "B"} gives RootKey HKEY_CURRENT_USER and
// "Software\A\B" plus a NUL. An empty component adds only a backslash, and the next component adds
// none, so empty components collapse. The hive search does not stop at a match, but the seven
// names differ, so at most one matches.
bool clsRegistry::KeyPath(uint32_t& RootKey, std::string& CombinedPath, const PathArray& HiveName) const {
  bool found = false;
  CombinedPath.clear();
  for (size_t i = 0; i < HiveName.size(); ++i) {
    if (i == 0) {
      for (const auto& [name, handle] : kHives) {
        if (HiveName[0] == name) {
          RootKey = handle;
          found = true;
        }
      }
      continue;
    }
    // A component that already ends in a backslash gets no second one before the next component.
    if (!CombinedPath.empty() && CombinedPath.back() != '\\') CombinedPath += '\\';
    for (char c : HiveName[i]) {
      if (c != '\0') CombinedPath += c;
    }
  }
  CombinedPath += '\0';
  return found;
}

// Each call opens the key afresh from the path array and keeps nothing, so the handle is only the
// store pointer and the path without its NUL.
RegKeyHandle clsRegistry::OpenKey(bool CreateIfNeeded, const PathArray& HiveName) const {
  uint32_t root = 0;
  std::string combined;
  if (!KeyPath(root, combined, HiveName)) return {};
  SettingsStore* store = StoreForRoot(root);
  if (!store) return {};
  RegKeyHandle key{store, StorePath(combined)};
  bool exists = false;
  // A store error while checking counts as a missing key. With CreateIfNeeded that leads to
  // CreateKey, whose failure is not caught here.
  try {
    exists = store->KeyExists(key.path);
  } catch (const Error&) {
    exists = false;
  }
  if (exists) return key;
  if (!CreateIfNeeded) return {};
  store->CreateKey(key.path);
  return key;
}

// Handles hold no resource, so closing does nothing, and callers may skip it.
void clsRegistry::CloseKey(const RegKeyHandle&) const {}

void clsRegistry::SaveValue(const std::string& text, const PathArray& HiveName) const {
  auto [keyArray, name] = SplitValueName(HiveName);
  uint32_t root = 0;
  std::string combined;
  // Only the hive is checked here, not whether the key exists; SetValue receives the bare path.
  SettingsStore* store = KeyPath(root, combined, keyArray) ? StoreForRoot(root) : nullptr;
  if (!store) {
    throw Error(kRegistryWriteFailed, "Cannot write registry value \"" + name + "\": unknown root key", "clsRegistry");
  }
  store->SetValue(StorePath(combined), name, text);
}

std::vector<std::string> clsRegistry::GetKeys(const PathArray& HiveName) const {
  RegKeyHandle key = OpenKey(false, HiveName);
  if (!key) return {};
  try {
    return key.store->SubKeys(key.path);
  } catch (const Error&) {
    return {};
  }
}

std::vector<std::string> clsRegistry::GetValues(const PathArray& HiveName) const {
  RegKeyHandle key = OpenKey(false, HiveName);
  if (!key) return {};
  std::vector<std::string> names;
  try {
    // The enumeration stops at the first text too long for a 1024-byte read, so later values are
    // never listed even if they are short. A store error answers whatever names were gathered,
    // possibly none, and raises nothing.
    for (const auto& [name, value] : key.store->Read().TypedValues(key.path)) {
      if (TooLongToRead(value)) break;  // the enumeration stops at a value it cannot read
      names.push_back(name);
    }
  } catch (const Error&) {
  }
  return names;
}

bool clsRegistry::DeleteValue(const PathArray& HiveName) const {
  // The key is opened with create, so deleting from a missing key leaves it created and answers
  // false.
  auto [keyArray, name] = SplitValueName(HiveName);
  RegKeyHandle key = OpenKey(true, keyArray);
  if (!key) {
    throw Error(kRegistryWriteFailed, "Cannot delete registry value \"" + name + "\": unknown root key", "clsRegistry");
  }
  bool existed = key.store->GetValue(key.path, name).has_value();
  if (existed) key.store->DeleteValue(key.path, name);
  return existed;
}

Variant clsRegistry::GetValue(const PathArray& HiveName) const {
  auto [keyArray, name] = SplitValueName(HiveName);
  RegKeyHandle key = OpenKey(false, keyArray);
  if (!key) return {};
  std::optional<TypedValue> value = ReadValue(key, name);
  // A read error, an absent value and an over-long text all answer Empty.
  if (!value || TooLongToRead(*value)) return {};
  if (value->type == ValueType::Dword) {
    // The number is built in a signed 32-bit integer.
    if (value->number > 0x7FFFFFFFu)
      throw Error(err::Overflow, "Overflow: the registry value \"" + name + "\" is " + std::to_string(value->number),
                  "clsRegistry");
    return Variant(static_cast<int32_t>(value->number));
  }
  std::string& text = value->text;
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return Variant(text);
}

std::string clsRegistry::GetKeyInfo(int16_t Indent, const PathArray& HiveName) const {
  // The combined path, still ending in its NUL, is needed only for the recursive calls below;
  // KeyPath strips that NUL when it joins the path again.
  uint32_t root = 0;
  std::string combined;
  KeyPath(root, combined, HiveName);
  RegKeyHandle key = OpenKey(false, HiveName);
  if (!key) {
    MsgBox("Error opening key.", vbOKOnly, "TarnwickDT");
    return {};
  }
  // A negative Indent indents by nothing.
  const std::string blanks(static_cast<size_t>(Indent > 0 ? Indent : 0), ' ');
  std::string out;
  std::vector<std::pair<std::string, TypedValue>> values;
  std::vector<std::string> subkeys;
  try {
    // Values and subkeys come from one Read, so both lists describe the same state of the store. A
    // failed read leaves the key with no lines at all.
    const SettingsData hive = key.store->Read();
    values = hive.TypedValues(key.path);
    subkeys = hive.SubKeys(key.path);
  } catch (const Error&) {
  }
  for (const auto& [name, value] : values) {
    if (TooLongToRead(value)) break;
    const std::string shown = value.type == ValueType::Dword ? HexText(value.number) : "\"" + value.text + "\"";
    out += blanks + "> " + name + " = " + shown + "\r\n";
  }
  // Every subkey's default value is read before any recursion, and each subkey line is then
  // followed directly by its own nested dump.
  std::vector<std::pair<std::string, std::string>> remembered;
  for (const std::string& subkey : subkeys) {
    // A subkey name of 255 characters still fits the 256-byte buffer; a longer one ends the
    // listing of subkeys.
    if (subkey.size() + 1 > kSubkeyNameBuffer) break;
    RegKeyHandle child{key.store, key.path + "\\" + subkey};
    std::optional<TypedValue> defaultValue = ReadValue(child, "");
    // No default value shows an empty text, while a DWORD or a default text of 256 bytes or more
    // shows "Error".
    std::string shown = !defaultValue ? std::string()
                        : defaultValue->type == ValueType::Dword || defaultValue->text.size() + 1 > kSubkeyNameBuffer
                            ? "Error"  // the default value is read as a text that fits 256 bytes
                            : defaultValue->text;
    remembered.emplace_back(subkey, shown);
  }
  for (const auto& [subkey, defaultValue] : remembered) {
    out += blanks + subkey + ": " + defaultValue + "\r\n";
    // Each child is addressed as three elements: the hive name, the parent's combined path and the
    // subkey name. That child is reopened from scratch, indented four blanks deeper.
    out += GetKeyInfo(static_cast<int16_t>(Indent + 4), {HiveName.empty() ? std::string() : HiveName[0], combined, subkey});
  }
  return out;
}

}  // namespace tw
