// The conduits registered with the HotSync Manager, kept as the Palm Desktop keeps them:
// per-user keys "Software\U.S. Robotics\Pilot Desktop\Application<n>" (n from 1 to 99)
// with the values Creator (the creator code as a DWORD) and Conduit (the plug-in's file).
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
/// Registers a conduit for a creator (four characters), writing the creator as a DWORD: the
/// slot of that creator when there is one, else the first free slot; answers the slot.
/// Raises tw::Error when all 99 are taken.
int InstallConduit(const std::string& creator, const std::filesystem::path& conduit);
/// Removes the registration of a creator; false when there was none.
bool RemoveConduit(const std::string& creator);

}  // namespace tw::palm
