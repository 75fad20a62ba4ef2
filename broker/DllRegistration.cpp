// The library's registration exports.
#include "broker/DllRegistration.h"

#include <string>
#include <vector>

#include "platform/settings/ClassRegistration.h"

namespace {

constexpr const char* kLibrary = "TarnwickDB";

std::vector<std::string> Classes() { return {"Broker", "ObjVal", "clsDocPath"}; }

// An address inside this library (see RegisterServer).
void AnchorInThisLibrary() {}

}  // namespace

extern "C" int32_t DllRegisterServer() {
  return tw::RegisterServer(kLibrary, Classes, reinterpret_cast<const void*>(&AnchorInThisLibrary));
}

extern "C" int32_t DllUnregisterServer() { return tw::UnregisterServer(kLibrary, Classes); }
