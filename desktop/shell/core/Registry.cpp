// Registry values kept in the two settings stores.
#include "desktop/shell/core/Registry.h"

#include <optional>

#include "common/Error.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsStore.h"

namespace tw {

namespace {

constexpr size_t kReadBuffer = 1024;  // a registry read's buffer, terminating NUL included

SettingsStore& WritableStore(uint32_t rootKey, std::string_view keyPath) {
  SettingsStore* store = StoreForRoot(rootKey);
  if (!store) {
    throw Error(kRegistryWriteFailed,
                "Cannot write registry key \"" + std::string(keyPath) + "\": the root key is not available",
                "Registry");
  }
  return *store;
}

// The stored form of a text: an empty one is kept as one blank.
std::string Stored(std::string_view text) { return text.empty() ? std::string(" ") : std::string(text); }

}  // namespace

SettingsStore* StoreForRoot(uint32_t rootKey) {
  if (rootKey == HKEY_LOCAL_MACHINE) return &MachineStore();
  if (rootKey == HKEY_CURRENT_USER) return &UserStore();
  return nullptr;
}

void SetRegValue(uint32_t rootKey, std::string_view keyPath, std::string_view valueName, std::string_view text) {
  SetRegValues(rootKey, keyPath, {{std::string(valueName), std::string(text)}});
}

void SetRegValues(uint32_t rootKey, std::string_view keyPath,
                  const std::vector<std::pair<std::string, std::string>>& values) {
  SettingsStore& store = WritableStore(rootKey, keyPath);
  try {
    store.Edit([&](SettingsData& hive) {
      for (const auto& [name, text] : values) hive.SetValue(keyPath, name, Stored(text));
    });
  } catch (const Error& e) {
    // Keep the store's own account of what went wrong, named as a registry write.
    throw Error(kRegistryWriteFailed,
                "Cannot write registry key \"" + std::string(keyPath) + "\": " + e.description(), "Registry");
  }
}

std::string GetRegValue(uint32_t rootKey, std::string_view keyPath, std::string_view valueName) {
  SettingsStore* store = StoreForRoot(rootKey);
  if (!store) return {};
  std::optional<TypedValue> value;
  try {
    value = store->GetTypedValue(keyPath, valueName);
  } catch (const Error&) {
    return {};  // an unreadable key answers as a missing one
  }
  if (!value) return {};
  // A DWORD reads as the decimal text of the number taken as signed.
  if (value->type == ValueType::Dword) return std::to_string(static_cast<int32_t>(value->number));
  std::string& text = value->text;
  if (text.size() + 1 > kReadBuffer) return {};
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::string GetPalmDesktopPath() {
  return GetRegValue(HKEY_CURRENT_USER, "Software\\U.S. Robotics\\Pilot Desktop\\Core", "Path");
}

}  // namespace tw
