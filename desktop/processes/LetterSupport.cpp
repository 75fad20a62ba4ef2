#include "desktop/processes/LetterSupport.h"

#include "common/Format.h"
#include "common/MessageBox.h"
#include "ui/UserInterface.h"
#include "reports/engine/OutputDevices.h"

namespace tw::process {

void ShowStepError(const std::string& description, const std::string& source) {
  UI().MsgBox(QString::fromStdString(description + "\n" + source), vbOKOnly, QString());
}

std::string LetterDate(const Variant& value) {
  return value.isNull() || value.isEmpty() ? std::string() : Format(value, "mmm dd, yyyy");
}

Variant ReportDevice(const QString& printer) {
  if (printer.isEmpty() || printer.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0) return rpt::Printer();
  return Variant(printer.toStdString());
}

void ShowUnableToLoad(const QString& path) {
  UI().MsgBox(QStringLiteral("Unable to load ") + path + QStringLiteral(".  May be missing or corrupted"), vbOKOnly,
              QString());
}

}  // namespace tw::process
