// The summary reports' makers, one per class, which Registration.cpp enters in the report
// registry under the class names. The classes themselves stay inside their files: callers
// reach them through IReport alone.
#pragma once

#include <memory>

#include "reports/summaries/SummaryReport.h"

namespace tw::rpt {

std::unique_ptr<IReport> MakeRptEChalk();
std::unique_ptr<IReport> MakeRptDeposit();
std::unique_ptr<IReport> MakeRptTicketCount1();
std::unique_ptr<IReport> MakeRptTicketCount2();
std::unique_ptr<IReport> MakeRptTicketCount3();
std::unique_ptr<IReport> MakeRptStats();
std::unique_ptr<IReport> MakeRptTicketCount4();
std::unique_ptr<IReport> MakeRptTicketCount5();
std::unique_ptr<IReport> MakeRptMonthly();
std::unique_ptr<IReport> MakeRptYearlyParking();
std::unique_ptr<IReport> MakeRptQuarterly();
std::unique_ptr<IReport> MakeRptMTO();

/// Enters every summary report in the report registry (once; later calls do nothing).
void RegisterSummaryReports();

}  // namespace tw::rpt
