#include "desktop/processes/DmvProcesses.h"

#include <memory>

#include <QString>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "desktop/processes/ProcDMVResponse.h"

namespace tw {

Variant DmvSetting(int32_t list, int32_t element) {
  return process::ValueOf(GetBroker().Request(bkrConfig_Get_Value, {Variant(list), Variant(element)}));
}

bool IsUndefinedWindows1252Byte(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

void PreviewDmvReport(const std::string& className, const std::string& subtitle, const std::vector<Variant>& parms) {
  std::string description, source;
  try {
    QString printer;
    int16_t bin = 0;
    clsPrtAssign().GetAssignment(QStringLiteral("REPORT"), printer, bin);
    const Variant device = printer == QLatin1String("DEFAULT") ? rpt::Printer() : Variant(printer.toStdString());
    std::unique_ptr<rpt::IReport> report = rpt::CreateReport(className);
    if (!report) throw Error(429, "ActiveX component can't create object: " + className, "Processes");
    // The report borrows the program's broker; it never owns it.
    report->Init(std::shared_ptr<Broker>(std::shared_ptr<Broker>(), &GetBroker()));
    report->Setup(device, Variant(Globals().AgencyName), Variant(subtitle), Variant(), Variant());
    report->Begin(true, parms);
    return;
  } catch (const Error& e) {
    description = e.description();
    source = e.source();
  } catch (const std::exception& e) {
    description = e.what();
  }
  UI().MsgBox(QString::fromStdString(description + "\n" + source), vbOKOnly, QString());
}

void RegisterDmvProcesses() {
  RegisterProcess(eProcDMVQuery, [] { return std::make_unique<ProcDMVQuery>(); });
  RegisterProcess(eProcDMVResponse, [] { return std::make_unique<ProcDMVResponse>(); });
}

}  // namespace tw
