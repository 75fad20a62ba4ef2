// The reports process (Major 7): the citation listing of the statuses the clerk ticked, and
// the summary reports after their parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "desktop/processes/IProcess.h"

namespace tw {

class Error;

namespace rpt {
class IReport;
}

/// A new report of the class from the report library, initialised with the program's
/// broker (GetBroker, which raises when there is none); raises naming a class the library
/// does not offer.
std::unique_ptr<rpt::IReport> NewReport(const std::string& className);

/// The output device of the clerk's "REPORT" assignment, by the one rule of
/// rpt::AssignedDevice: the system printer object for "DEFAULT", else the printer's name.
Variant ReportOutputDevice();

/// The box of a report that failed: the error's description and source, under the
/// program's title.
void ShowReportError(const Error& error);

/// Runs the report (Begin with `preview` and `parms`) and answers the description of a run
/// that failed, nothing when it ran: the failure's one box has been shown already (by the
/// report engine, or by the data broker for the report's rows). An error Begin raises
/// reaches the caller, who shows it.
std::optional<std::string> BeginReport(rpt::IReport& report, bool preview, const std::vector<Variant>& parms);

/// Report n: a status (n up to 100) joins the listing's statuses; 103 previews the citation
/// listing of them; 104 to 108 and 110 to 116 print or preview a summary report after its
/// parameter dialog; every other number does nothing. A report that could not be made, run
/// or shown fails the step with its error's description. Writes no log; always answers false.
class ProcReports : public clsProcessBase {
 public:
  bool Report(int32_t& n) override;

  /// The report class behind a report number; empty for a number without one.
  static std::string SummaryClass(int32_t n);

 private:
  void AddStatus(int32_t status);
  void CitationListing();
  void Summary(const std::string& className);

  std::string statuses_;
  std::string descriptions_;
};

}  // namespace tw
