// The listing classes in the report registry, recorded when the report library loads.
#include "reports/listings/Listings.h"

namespace tw::rpt {

void RegisterListingReports() {
  RegisterReport("RptCitations", [] { return std::make_unique<RptCitations>(); });
  RegisterReport("RptDMVList", [] { return std::make_unique<RptDMVList>(); });
  RegisterReport("RptNICAudit", [] { return std::make_unique<RptNICAudit>(); });
  RegisterReport("RptDMVAccept", [] { return std::make_unique<RptDMVAccept>(); });
  RegisterReport("RptDMVErrors", [] { return std::make_unique<RptDMVErrors>(); });
  RegisterReport("RptCourtRequest", [] { return std::make_unique<RptCourtRequest>(); });
  RegisterReport("RptDocket", [] { return std::make_unique<RptDocket>(); });
  RegisterReport("RptBoot", [] { return std::make_unique<RptBoot>(); });
  RegisterReport("RptSuspend", [] { return std::make_unique<RptSuspend>(); });
}

namespace {
// The library's classes are known as soon as it is loaded, before anyone creates one.
const bool registered = (RegisterListingReports(), true);
}  // namespace

}  // namespace tw::rpt
