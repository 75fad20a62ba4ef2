// The library's registration exports.
#include "broker/DllRegistration.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/settings/ClassRegistration.h"

namespace {

constexpr const char* kLibrary = "TarnwickDB";
// The generic failure code of the registration protocol (E_FAIL).
constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);

const std::vector<std::string>& Classes() {
  static const std::vector<std::string> classes = {"Broker", "ObjVal", "clsDocPath"};
  return classes;
}

template <class Action>
int32_t Guarded(const char* what, Action action) noexcept {
  try {
    action();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s %s: %s\n", kLibrary, what, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s %s failed\n", kLibrary, what);
  }
  return kFailed;
}

}  // namespace

extern "C" int32_t DllRegisterServer() {
  return Guarded("DllRegisterServer", [] {
    tw::RegisterClasses(kLibrary, Classes(),
                        tw::ModuleFile(reinterpret_cast<const void*>(&DllRegisterServer)));
  });
}

extern "C" int32_t DllUnregisterServer() {
  return Guarded("DllUnregisterServer", [] { tw::UnregisterClasses(kLibrary, Classes()); });
}
