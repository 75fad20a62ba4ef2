// The conduits registered with the HotSync Manager, kept as the Palm Desktop keeps them:
// per-user keys "Software\U.S. Robotics\Pilot Desktop\Application<n>" (n from 1 to 99)
// with the text values Creator (four characters) and Conduit (the plug-in's file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::palm {

inline constexpr const char* kPalmDesktopKey = "Software\\U.S. Robotics\\Pilot Desktop";

/// One registration.
struct RegisteredConduit {
  int slot = 0;         ///< the n of Application<n>
  std::string creator;  ///< four characters
  std::filesystem::path conduit;
};

/// Every registration of the user store, in slot order.
std::vector<RegisteredConduit> RegisteredConduits();
/// Registers a conduit for a creator: the slot of that creator when there is one, else the
/// first free slot; answers the slot. Raises tw::Error when all 99 are taken.
int InstallConduit(const std::string& creator, const std::filesystem::path& conduit);
/// Removes the registration of a creator; false when there was none.
bool RemoveConduit(const std::string& creator);

}  // namespace tw::palm
