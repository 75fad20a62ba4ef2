// The report library's registration exports.
#include "reports/engine/DllRegistration.h"

#include "platform/settings/ClassRegistration.h"
#include "reports/engine/IReport.h"

namespace {

// An address inside this library (see RegisterServer).
void AnchorInThisLibrary() {}

}  // namespace

extern "C" int32_t DllRegisterServer() {
  return tw::RegisterServer(tw::rpt::kReportLibrary, tw::rpt::ReportClasses,
                            reinterpret_cast<const void*>(&AnchorInThisLibrary));
}

extern "C" int32_t DllUnregisterServer() {
  return tw::UnregisterServer(tw::rpt::kReportLibrary, tw::rpt::ReportClasses);
}
