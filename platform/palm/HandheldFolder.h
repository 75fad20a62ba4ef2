// A simulated handheld: a folder of .pdb files, its user information and application preferences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::palm {

/// The most bytes of a HotSync user name a handheld keeps (its field holds 64 with the
/// terminator).
inline constexpr size_t kMaxUserNameBytes = 63;

/// Why a HotSync user name cannot name a folder of the Palm Desktop: "it is empty",
/// "it is \".\" or \"..\"", "it holds a path separator" or "it holds a control character";
/// empty when it can.
std::string UserFolderProblem(const std::string& name);

/// A user name in double quotes for a log line, each control character written as \xNN.
std::string QuotedUserName(const std::string& name);

/// One application preference: the bytes kept for a creator and preference id.
struct AppPreference {
  uint16_t version = 0;
  std::vector<uint8_t> data;
};

/// A handheld folder. Databases are the folder's `<name>.pdb` files, matched by name without
/// regard to case; `user.ini` holds the HotSync user ([User] Name, UserID); `prefs.ini` holds
/// one section per preference, "[CRTR id]" with Version and Data (hexadecimal bytes).
/// The databases hold officer passwords: the folder is kept 0700 and every file written into
/// it 0600.
class HandheldFolder {
 public:
  /// Opens (and creates, when missing) the folder, and narrows it to its owner (0700).
  explicit HandheldFolder(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  /// The file of the database with this name (case ignored), or nothing.
  std::optional<std::filesystem::path> findDatabase(const std::string& name) const;
  /// The file a new database of this name is written to. Raises tw::Error for a name that
  /// cannot be a file name.
  std::filesystem::path pathForNewDatabase(const std::string& name) const;
  /// The names of the folder's databases (file names without ".pdb").
  std::vector<std::string> databaseNames() const;

  /// Whether the handheld was ever given a user (it has its user file).
  bool hasUser() const;
  /// The HotSync user name; empty when the handheld has no user. Raises tw::Error when the
  /// user file holds a name longer than a handheld keeps (kMaxUserNameBytes): cut short, it
  /// could be another handheld's name.
  std::string userName() const;
  /// The user id; 0 when the handheld has no user.
  uint32_t userId() const;
  /// Writes the user information. Raises tw::Error for a name longer than a handheld keeps.
  void setUser(const std::string& name, uint32_t userId);

  /// The preference of this creator and id, or nothing.
  std::optional<AppPreference> readPreference(uint32_t creator, uint16_t id) const;
  /// Stores (replaces) the preference of this creator and id.
  void writePreference(uint32_t creator, uint16_t id, const AppPreference& preference);

 private:
  std::filesystem::path folder_;
};

/// Makes a file readable and writable by its owner only (0600). Raises tw::Error when it
/// cannot.
void MakeOwnerOnly(const std::filesystem::path& file);

}  // namespace tw::palm
