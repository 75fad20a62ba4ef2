// The functions a conduit plug-in exports for the HotSync Manager, by name, with C linkage.
#pragma once

#include <cstdint>

namespace tw::palm {

/// Shows a text in the HotSync Manager's progress window.
using ProgressCallback = int32_t (*)(const char* text);

/// What the HotSync Manager knows of this HotSync (the conduits here do not read it).
struct SyncProperties {
  int32_t syncType = 0;
  char userName[64] = {};
  char localName[256] = {};
};

using OpenConduitFn = int32_t (*)(ProgressCallback progress, SyncProperties* properties);
using GetConduitNameFn = int32_t (*)(char* name, uint16_t size);
using GetConduitVersionFn = uint32_t (*)();
using ConfigureConduitFn = int32_t (*)(void* preferences);
using GetConduitInfoFn = int32_t (*)(int32_t kind, void* input, void* output, uint32_t* outputSize);
using CfgConduitFn = int32_t (*)(int32_t kind, void* arguments, uint32_t* argumentsSize);

inline constexpr const char* kOpenConduit = "OpenConduit";
inline constexpr const char* kGetConduitName = "GetConduitName";
inline constexpr const char* kGetConduitVersion = "GetConduitVersion";
inline constexpr const char* kConfigureConduit = "ConfigureConduit";
inline constexpr const char* kGetConduitInfo = "GetConduitInfo";
inline constexpr const char* kCfgConduit = "CfgConduit";

}  // namespace tw::palm
