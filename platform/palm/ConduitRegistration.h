// The conduits registered with the HotSync Manager, kept as the Palm Desktop keeps them:
// per-user keys "Software\U.S. Robotics\Pilot Desktop\Application<n>" (n from 1 to 99)
// with the values Creator (the creator code: a DWORD, its number as decimal text, or its four
// characters) and Conduit (the plug-in's file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {
class SettingsData;
}

namespace tw::palm {

inline constexpr const char* kPalmDesktopKey = "Software\\U.S. Robotics\\Pilot Desktop";

/// One registration.
struct RegisteredConduit {
  int slot = 0;         ///< the n of Application<n>
  std::string creator;  ///< the four characters (the stored text when it is no creator code)
  std::filesystem::path conduit;
  /// The creator's number; nothing when Creator holds none of the forms a creator is kept in.
  std::optional<uint32_t> number;

  /// True when the registration is for `code` (four characters; case counts).
  bool isFor(std::string_view code) const;
};

/// A creator code's number: its four characters, the first the most significant byte
/// ("QTKW" is 1364478807).
uint32_t CreatorNumber(std::string_view code);
/// The four characters of a creator number.
std::string CreatorCode(uint32_t number);

/// The registration in the key Application<slot> of `hive`, read as the HotSync Manager, the
/// handheld screen and the conduit installer all read it: Creator as a DWORD, as the four
/// characters, or as the number's decimal text (5 to 10 digits); Conduit as written. Nothing
/// when the key has no Creator or no Conduit; a Creator in none of the forms gives a
/// registration without `number`, which is for no creator. Every reading of a registration
/// goes through here.
std::optional<RegisteredConduit> ReadRegistration(const SettingsData& hive, int slot);
/// Every registration of the user store, in slot order (those without a creator included).
std::vector<RegisteredConduit> RegisteredConduits();
/// The registrations of the user store for one creator (four characters), in slot order.
std::vector<RegisteredConduit> RegistrationsOf(std::string_view creator);
/// Result codes of InstallConduit.
inline constexpr int32_t kConduitInstalled = 0;
inline constexpr int32_t kConduitAlreadyInstalled = -1005;
inline constexpr int32_t kConduitBaseError = -1200;
inline constexpr int32_t kConduitNotFound = -1204;

/// Registers a conduit for a creator (four characters) in the first free key Application<n>
/// (n from 1 to 99; a key holding that creator without a conduit counts as free): Creator as
/// a DWORD (dword:51544b57 for QTKW), Conduit as the absolute path of `conduitFile` in
/// `conduitFolder` (the file's name matched without regard to case), Name and Information as
/// given. `programFolder`, the three texts after the file and `priority` are kept for the
/// caller's sake and change nothing. Answers kConduitInstalled; kConduitAlreadyInstalled when
/// a registration for that creator exists, as ReadRegistration reads it (nothing is written);
/// kConduitNotFound when the conduit file does not exist; kConduitBaseError for any other
/// failure (a bad creator, no free key, a store that cannot be written), whose reason goes to
/// `why` when given. Never raises.
int32_t InstallConduit(const std::string& programFolder, const std::string& creator,
                       const std::string& conduitFolder, const std::string& conduitFile,
                       const std::string& directory, const std::string& remoteDatabase,
                       const std::string& userName, const std::string& conduitName, int32_t priority,
                       const std::string& information, std::string* why = nullptr);
/// The file a registration's Conduit value names, as the HotSync Manager in `hotsyncFolder`
/// loads it: an absolute path as it is, a name without a folder (or a relative path) in
/// `hotsyncFolder`; the file's name matched without regard to case (the exact spelling
/// first), as spelt when no file matches. Never raises.
std::filesystem::path RegisteredConduitFile(const std::filesystem::path& conduit,
                                            const std::filesystem::path& hotsyncFolder);
/// Removes every key that holds a creator (four characters), with or without a conduit;
/// false when there was none.
bool RemoveConduit(const std::string& creator);

}  // namespace tw::palm
