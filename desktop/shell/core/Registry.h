// The program's two ways into machine-wide and per-user registry values: write one text
// value, read one back. HKEY_LOCAL_MACHINE is the machine store, HKEY_CURRENT_USER the
// per-user store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class SettingsStore;

/// The predefined root keys, by their usual handle numbers.
inline constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr uint32_t HKEY_USERS = 0x80000003u;
inline constexpr uint32_t HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr uint32_t HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr uint32_t HKEY_DYN_DATA = 0x80000006u;

/// Error number raised when a registry write cannot be made.
inline constexpr int32_t kRegistryWriteFailed = 1001;

/// The store behind a root key: the machine store for HKEY_LOCAL_MACHINE, the per-user store
/// for HKEY_CURRENT_USER, nullptr for every other root (nothing is kept there).
SettingsStore* StoreForRoot(uint32_t rootKey);

/// Writes one text value, creating the key and its missing parents. An empty text is stored
/// as one blank, which readers take as empty. A write that cannot be made (an unknown root,
/// a store that cannot be written) raises tw::Error; it is never dropped silently.
void SetRegValue(uint32_t rootKey, std::string_view keyPath, std::string_view valueName, std::string_view text);

/// Writes several values of one key together: all land or none does. Same rules as SetRegValue.
void SetRegValues(uint32_t rootKey, std::string_view keyPath,
                  const std::vector<std::pair<std::string, std::string>>& values);

/// One value as text: a text up to its first NUL, a DWORD as the decimal text of its number
/// taken as signed ("1364478807"); the empty text when the root has no store, the key or
/// value is absent, the store cannot be read, or the text does not fit the 1024-byte buffer
/// of a registry read (1024 characters or more with the terminating NUL).
std::string GetRegValue(uint32_t rootKey, std::string_view keyPath, std::string_view valueName);

/// The install folder of the handheld desktop software (the per-user value Path under
/// "Software\U.S. Robotics\Pilot Desktop\Core"); the empty text when it is not installed.
std::string GetPalmDesktopPath();

}  // namespace tw
