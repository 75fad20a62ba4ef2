/*
 * Registers the DMV query and DMV response processes, and gives them shared helpers: reading a
 * broker setting, testing Windows-1252 bytes, and previewing a report with any error caught and
 * shown in one box.
 */
#include "desktop/processes/DmvProcesses.h"

#include <memory>

#include <QString>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "desktop/processes/ProcReports.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "reports/engine/IReport.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "desktop/processes/ProcDMVResponse.h"

namespace tw {

Variant DmvSetting(int32_t list, int32_t element) {
  return process::ValueOf(GetBroker().Request(bkrConfig_Get_Value, {Variant(list), Variant(element)}));
}

bool IsUndefinedWindows1252Byte(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::optional<std::string> PreviewDmvReport(const std::string& className, const std::string& subtitle,
                                            const std::vector<Variant>& parms) {
  std::string description;
  try {
    const Variant device = ReportOutputDevice();
    std::unique_ptr<rpt::IReport> report = NewReport(className);
    report->Setup(device, Variant(LookupAgencyName()), Variant(subtitle), Variant(), Variant());
    // BeginReport's answer passes through unchanged, so a report that ran, or a run that failed,
    // shows no second box here.
    return BeginReport(*report, true, parms);
  } catch (const Error& e) {
    description = e.description();
  } catch (const std::exception& e) {
    description = e.what();
  }
  // Reached only after a catch: the error's text is both shown and answered, so callers can log
  // it.
  process::ShowProcessError(description);
  return description;
}

void RegisterDmvProcesses() {
  // Each factory makes a new process object every time the registry calls it.
  RegisterProcess(eProcDMVQuery, [] { return std::make_unique<ProcDMVQuery>(); });
  RegisterProcess(eProcDMVResponse, [] { return std::make_unique<ProcDMVResponse>(); });
}

}  // namespace tw
