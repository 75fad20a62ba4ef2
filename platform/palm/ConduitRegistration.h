// The conduits registered with the HotSync Manager, kept as the Palm Desktop keeps them:
// per-user keys "Software\U.S. Robotics\Pilot Desktop\Application<n>" (n from 1 to 99)
// with the values Creator (the creator code's number as decimal text) and Conduit (the
// plug-in's file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tw::palm {

inline constexpr const char* kPalmDesktopKey = "Software\\U.S. Robotics\\Pilot Desktop";

/// One registration.
struct RegisteredConduit {
  int slot = 0;         ///< the n of Application<n>
  std::string creator;  ///< the four characters (the stored text when it is no creator code)
  std::filesystem::path conduit;
};

/// A creator code's number: its four characters, the first the most significant byte
/// ("QTKW" is 1364478807).
uint32_t CreatorNumber(std::string_view code);
/// The four characters of a creator number.
std::string CreatorCode(uint32_t number);

/// Every registration of the user store, in slot order. Creator is read in any of the forms
/// a registration may hold: a DWORD, the four characters, or the number as decimal text.
std::vector<RegisteredConduit> RegisteredConduits();
/// Result codes of InstallConduit.
inline constexpr int32_t kConduitInstalled = 0;
inline constexpr int32_t kConduitAlreadyInstalled = -1005;
inline constexpr int32_t kConduitBaseError = -1200;
inline constexpr int32_t kConduitNotFound = -1204;

/// Registers a conduit for a creator (four characters) in the first free key Application<n>
/// (n from 1 to 99): Creator as the creator's number in decimal text ("1364478807" for
/// QTKW), Conduit as the absolute path of `conduitFile` in `conduitFolder` (the file's name
/// matched without regard to case), Name and Information as given. `programFolder`, the three
/// texts after the file and `priority` are kept for the caller's sake and change nothing.
/// Answers kConduitInstalled; kConduitAlreadyInstalled when a key holds that creator in any
/// form (nothing is written); kConduitNotFound when the conduit file does not exist;
/// kConduitBaseError for any other failure (a bad creator, no free key, a store that cannot be
/// written), whose reason goes to `why` when given. Never raises.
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
/// Removes the registration of a creator; false when there was none.
bool RemoveConduit(const std::string& creator);

}  // namespace tw::palm
