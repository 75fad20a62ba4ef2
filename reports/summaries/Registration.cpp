// Enters the summary reports in the report library's registry when the library loads, so
// that the reports process creates them by class name and DllRegisterServer records them.
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

void RegisterSummaryReports() {
  static const bool done = [] {
    RegisterReport("RptDeposit", MakeRptDeposit);
    RegisterReport("RptEChalk", MakeRptEChalk);
    RegisterReport("RptMonthly", MakeRptMonthly);
    RegisterReport("RptYearlyParking", MakeRptYearlyParking);
    RegisterReport("RptQuarterly", MakeRptQuarterly);
    RegisterReport("RptMTO", MakeRptMTO);
    RegisterReport("RptTicketCount1", MakeRptTicketCount1);
    RegisterReport("RptTicketCount2", MakeRptTicketCount2);
    RegisterReport("RptTicketCount3", MakeRptTicketCount3);
    RegisterReport("RptStats", MakeRptStats);
    RegisterReport("RptTicketCount4", MakeRptTicketCount4);
    RegisterReport("RptTicketCount5", MakeRptTicketCount5);
    return true;
  }();
  (void)done;
}

namespace {
// Runs at load time of the library this object is linked into.
const bool kRegistered = (RegisterSummaryReports(), true);
}  // namespace

}  // namespace tw::rpt
