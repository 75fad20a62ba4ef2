// The printer assignment table: loading from and saving to the per-user settings, and the
// answers the printing routines get.
#include "desktop/shell/clsPrtAssign.h"

#include <string>

#include <QRegularExpression>

#include "desktop/shell/ProgramVersion.h"
#include "platform/printing/Printers.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace {

const char* const kPrinterSection = "ReportPrinters";
const char* const kBinSection = "ReportPaperBin";

// The leading number of a stored bin text (blanks and a sign allowed before it); 0 when the
// text does not start with one or it does not fit a bin number.
int16_t LeadingBin(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
  const QRegularExpressionMatch match = number.match(text);
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const int value = match.captured(1).toInt(&ok);
  if (!ok || value < INT16_MIN || value > INT16_MAX) return 0;
  return static_cast<int16_t>(value);
}

}  // namespace

clsPrtAssign::clsPrtAssign() {
  const std::string app = AppName();
  for (const auto& [key, value] : GetAllSettings(app, kPrinterSection)) {
    const QString bin = QString::fromStdString(GetSetting(app, kBinSection, key, "7"));
    Assign(QString::fromStdString(key), QString::fromStdString(value), LeadingBin(bin), false);
  }
}

size_t clsPrtAssign::FindAssignment(const QString& ReportID) const {
  const QString id = ReportID.toUpper();
  for (size_t i = 0; i < table_.size(); ++i) {
    if (table_[i].ReportID == id) return i + 1;
  }
  return 0;
}

void clsPrtAssign::GetAssignment(const QString& ReportID, QString& PrinterName, int16_t& PaperBin) const {
  const size_t index = FindAssignment(ReportID);
  const Entry* entry = index ? &table_[index - 1] : nullptr;
  PrinterName = entry && !entry->PrinterName.isEmpty() ? entry->PrinterName : QString::fromLatin1(kDefaultPrinterName);
  PaperBin = entry && entry->PaperBin != 0 ? entry->PaperBin : kAutoPaperBin;
}

void clsPrtAssign::Assign(const QString& ReportID, const QString& PrinterName, int16_t PaperBin, bool Perm) {
  size_t index = FindAssignment(ReportID);
  if (index == 0) {
    table_.push_back({});
    index = table_.size();
  }
  Entry& entry = table_[index - 1];
  entry.ReportID = ReportID.toUpper();
  entry.PrinterName = PrinterName.toUpper();
  entry.PaperBin = PaperBin;
  if (!Perm) return;

  const std::string app = AppName();
  const std::string key = entry.ReportID.toStdString();
  if (!entry.PrinterName.isEmpty()) {
    SaveSetting(app, kPrinterSection, key, entry.PrinterName.toStdString());
    SaveSetting(app, kBinSection, key, std::to_string(entry.PaperBin));
  } else {
    DeleteSetting(app, kPrinterSection, key);
    DeleteSetting(app, kBinSection, key);
  }
}

QString clsPrtAssign::PrinterAssigned(const QString& ReportID) const {
  const size_t index = FindAssignment(ReportID);
  if (index == 0 || IsDefaultPrinterName(table_[index - 1].PrinterName)) return DefaultPrinterName();
  return table_[index - 1].PrinterName;
}

void clsPrtAssign::SetPrinterAssigned(const QString& ReportID, const QString& printer) {
  Assign(ReportID, printer, 0, true);
}

int16_t clsPrtAssign::TrayAssigned(const QString& ReportID) const {
  const size_t index = FindAssignment(ReportID);
  // A printer here answers its bin only when one is set; unset means automatic selection.
  if (index == 0 || table_[index - 1].PaperBin == 0) return kAutoPaperBin;
  return table_[index - 1].PaperBin;
}

}  // namespace tw
