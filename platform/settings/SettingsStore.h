// One settings hive kept in an INI file, shared safely with other processes (the desktop
// program, the conduit, the HotSync stand-in) that read and write the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "platform/settings/SettingsData.h"

namespace tw {

/// Raised, before anything is read from it or written to it, for a file named as a settings
/// file that is not one: an SQLite database (by its first bytes) or one of the files SQLite
/// keeps beside one, a database that a program of the system opens (the machine settings'
/// `Connection`, the conduits' `Path` and `MSSQL_DB`, the embedded database; compared by
/// device and inode, so through any link), or bytes that are not the INI text form
/// (SettingsData::NotSettings). Its description: "FILE" is not a settings file: REASON.
class NotSettingsFile : public Error {
 public:
  NotSettingsFile(std::filesystem::path file, std::string reason);
  /// The file, as the store names it.
  const std::filesystem::path& file() const { return file_; }
  /// What the file is instead, in words that follow "it is not a settings file: ".
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path file_;
  std::string reason_;
};

/// A hive stored in one file. Every read reads the file afresh, so changes made by other
/// objects and processes are seen at once. Every write re-reads the file under an exclusive
/// lock, applies the change and replaces the file atomically (temporary file, fsync, rename),
/// leaving it readable by its owner only (0600); a missing folder is created with 0700.
/// A missing file reads as an empty hive. A file that cannot be read or written raises
/// tw::Error naming the file; a write is never silently dropped. Every read and write first
/// makes sure the file is a settings file (NotSettingsFile otherwise), so that a file which
/// is not one is never written back as settings; a write replaces the name only while it
/// still leads to the file it read (or to none, when there was none), under the lock. A
/// name that is a symbolic link is written through: the file it leads to is replaced.
class SettingsStore {
 public:
  /// A store over `file`; nothing is touched until the first read or write.
  explicit SettingsStore(std::filesystem::path file);

  /// The file that holds the hive.
  const std::filesystem::path& file() const { return file_; }

  /// The whole hive as the file holds it now.
  SettingsData Read() const;
  /// Applies `change` to the hive as one locked read-modify-write; the file is rewritten
  /// only when the hive changed. Nothing is written when `change` throws.
  void Edit(const std::function<void(SettingsData&)>& change);

  /// The value's text (a DWORD's written form), or nothing when the key or the value is absent.
  std::optional<std::string> GetValue(std::string_view keyPath, std::string_view name) const;
  /// The value with its kind, or nothing when the key or the value is absent.
  std::optional<TypedValue> GetTypedValue(std::string_view keyPath, std::string_view name) const;
  /// Writes one text value, creating the key and its parents.
  void SetValue(std::string_view keyPath, std::string_view name, std::string_view value);
  /// Writes one DWORD value, creating the key and its parents.
  void SetDwordValue(std::string_view keyPath, std::string_view name, uint32_t number);
  /// Removes one value; a missing one is no error.
  void DeleteValue(std::string_view keyPath, std::string_view name);
  /// Creates the key when it does not exist.
  void CreateKey(std::string_view keyPath);
  /// Removes the key and every key below it; a missing one is no error.
  void DeleteKey(std::string_view keyPath);
  /// True when the key exists.
  bool KeyExists(std::string_view keyPath) const;
  /// The key's value names in stored order.
  std::vector<std::string> ValueNames(std::string_view keyPath) const;
  /// The key's (name, value) pairs in stored order.
  std::vector<std::pair<std::string, std::string>> Values(std::string_view keyPath) const;
  /// The names of the key's direct subkeys.
  std::vector<std::string> SubKeys(std::string_view keyPath) const;

 private:
  std::filesystem::path file_;
};

}  // namespace tw
