// The report library's registration exports.
#include "reports/engine/DllRegistration.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/settings/ClassRegistration.h"
#include "reports/engine/IReport.h"

namespace {

// The generic failure code of the registration protocol (E_FAIL).
constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);

// The classes the library offers for creation by name: the report registry's.
std::vector<std::string> Classes() { return tw::rpt::ReportClasses(); }

// An address inside this library. The exports themselves cannot serve: the broker library
// exports the same names, and the program that loads both would resolve them to whichever
// came first.
void AnchorInThisLibrary() {}

template <class Action>
int32_t Guarded(const char* what, Action action) noexcept {
  try {
    action();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s %s: %s\n", tw::rpt::kReportLibrary, what, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s %s failed\n", tw::rpt::kReportLibrary, what);
  }
  return kFailed;
}

}  // namespace

extern "C" int32_t DllRegisterServer() {
  return Guarded("DllRegisterServer", [] {
    tw::RegisterClasses(tw::rpt::kReportLibrary, Classes(),
                        tw::ModuleFile(reinterpret_cast<const void*>(&AnchorInThisLibrary)));
  });
}

extern "C" int32_t DllUnregisterServer() {
  return Guarded("DllUnregisterServer",
                 [] { tw::UnregisterClasses(tw::rpt::kReportLibrary, Classes()); });
}
