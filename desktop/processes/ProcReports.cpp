/*
 * Runs the reports process. Report numbers up to kLastStatus gather statuses and their
 * descriptions. The citation-listing number then previews a listing of the gathered statuses. Each
 * number in the summary map runs its report class after the parameter dialog. Report errors become
 * the step's failure and are shown in a box. The helpers also create the report, pick its output
 * device and run it while watching for failure.
 */
#include "desktop/processes/ProcReports.h"

#include <map>
#include <memory>

#include <QString>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/processes/frmReportParms.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/RptEngine.h"

namespace tw {
namespace {

// Report numbers up to and including this one are citation statuses, not reports.
constexpr int32_t kLastStatus = 100;
constexpr const char* kSeparator = ", ";

}  // namespace

Variant ReportOutputDevice() {
  QString printer;
  int16_t bin = 0;
  clsPrtAssign().GetAssignment(QStringLiteral("REPORT"), printer, bin);
  return rpt::AssignedDevice(printer.toStdString());
}

std::unique_ptr<rpt::IReport> NewReport(const std::string& className) {
  std::unique_ptr<rpt::IReport> report = rpt::CreateReport(className);
  if (!report) throw Error(429, "The report class " + className + " is not registered", "Reports");
  // The report borrows the program's broker; it never owns it.
  report->Init(std::shared_ptr<Broker>(std::shared_ptr<Broker>(), &GetBroker()));
  return report;
}

void ShowReportError(const Error& error) {
  process::ShowProcessError(error.description());
}

std::optional<std::string> BeginReport(rpt::IReport& report, bool preview, const std::vector<Variant>& parms) {
  // The watch is made before Begin, so it catches a failure reported during the run.
  rpt::RunFailureWatch watch;
  report.Begin(preview, parms);
  return watch.Failure();
}

std::string ProcReports::SummaryClass(int32_t n) {
  // The map is built once, on the first call. eProcReport9 has no entry, so that number finds no
  // class.
  static const std::map<int32_t, std::string> classes = {
      {eProcReport4, "RptDeposit"},        {eProcReport5, "RptMonthly"},       {eProcReport6, "RptQuarterly"},
      {eProcReport7, "RptMTO"},            {eProcReport8, "RptYearlyParking"}, {eProcReport10, "RptTicketCount1"},
      {eProcReport11, "RptTicketCount2"},  {eProcReport12, "RptTicketCount3"}, {eProcReport13, "RptStats"},
      {eProcReport14, "RptTicketCount4"},  {eProcReport15, "RptTicketCount5"}, {eProcReport16, "RptEChalk"},
  };
  auto found = classes.find(n);
  return found == classes.end() ? std::string() : found->second;
}

bool ProcReports::Report(int32_t& n) {
  const std::string summary = SummaryClass(n);
  // Any number above 100 that is neither the listing nor a mapped summary returns before anything
  // runs.
  if (n > kLastStatus && n != eProcReport3 && summary.empty()) return false;
  try {
    if (n <= kLastStatus) {
      AddStatus(n);
    } else if (n == eProcReport3) {
      CitationListing();
    } else {
      Summary(summary);
    }
  } catch (const Error& e) {
    StepFailed(e.description());
    ShowReportError(e);
  }
  return false;
}

void ProcReports::AddStatus(int32_t status) {
  const auto elements = process::RecordsetOf(
      GetBroker().Request(bkrConfig_ConfigID, {Variant(int32_t{eCfgCitationStatus}), Variant(std::string())}));
  elements->setFilter("ElementID = " + std::to_string(status));
  // A status with no element still joins the list, with an empty description.
  const std::string description = elements->Eof() ? std::string() : process::Text(*elements, "ElementText");
  // The separator is added only after the first item, so adding 4 and then 7 gives "4, 7".
  statuses_ += (statuses_.empty() ? "" : kSeparator) + std::to_string(status);
  descriptions_ += (descriptions_.empty() ? "" : kSeparator) + description;
}

void ProcReports::CitationListing() {
  // Without a status the listing has nothing to select: the clerk is told, nothing runs.
  if (statuses_.empty()) {
    StepFailed("Select at least one status for this report.");
    UI().MsgBox(QStringLiteral("Select at least one status for this report."), vbOKOnly, QString());
    return;
  }
  const Variant device = ReportOutputDevice();
  std::unique_ptr<rpt::IReport> report = NewReport("RptCitations");
  report->Setup(device, Variant(LookupAgencyName()), Variant(descriptions_), Variant(), Variant());
  // The joined statuses are the report's one parameter, and the listing always previews.
  const std::optional<std::string> failure = BeginReport(*report, true, {Variant(statuses_)});
  // The statuses are cleared whether or not the run failed.
  statuses_.clear();
  if (failure) StepFailed(*failure);
}

void ProcReports::Summary(const std::string& className) {
  const Variant device = ReportOutputDevice();
  std::unique_ptr<rpt::IReport> report = NewReport(className);
  const std::string title = report->Title();
  std::shared_ptr<rpt::clsParameters> parms = report->GetParms();
  // A report that offers no parameters gets an empty set, so the dialog still shows.
  if (!parms) parms = std::make_shared<rpt::clsParameters>();
  frmReportParms dialog;
  const int16_t choice = dialog.Display(title, *parms);
  // A choice of 0 cancels, 2 previews, and any other choice prints.
  if (choice == 0) return;
  report->Setup(device, Variant(LookupAgencyName()), Variant(), Variant(), Variant());
  if (const std::optional<std::string> failure = BeginReport(*report, choice == 2, {})) StepFailed(*failure);
}

}  // namespace tw
