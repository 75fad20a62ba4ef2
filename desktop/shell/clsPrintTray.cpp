// The printer and paper-bin lists of the printer assignment dialog.
#include "desktop/shell/clsPrintTray.h"

#include <QComboBox>

#include "platform/printing/Printers.h"

namespace tw {

namespace {
// The longest bin name an entry keeps.
constexpr int kBinNameLength = 24;
// The width the bin number is right-aligned to. InitTrayList reads the number back from these
// first characters.
constexpr int kBinNumberWidth = 6;
}  // namespace

QString clsPrintTray::TrayEntry(int16_t number, const QString& name) {
  QString shortName = name;
  const qsizetype nul = shortName.indexOf(QChar(0));
  if (nul >= 0) shortName.truncate(nul);
  // Any NUL and what follows it is cut first, then the name is cut to 24 characters.
  shortName.truncate(kBinNameLength);
  // Bin 7 named "Upper" gives "     7  Upper": five blanks, the number, then two blanks.
  return QString::number(number).rightJustified(kBinNumberWidth, QLatin1Char(' ')) + QStringLiteral("  ") +
         shortName;
}

QStringList clsPrintTray::GetTrayCollection(const QString& PrinterName) const {
  QStringList entries;
  for (const PaperBin& bin : PaperBins(PrinterName)) entries.append(TrayEntry(bin.number, bin.name));
  return entries;
}

void clsPrintTray::InitTrayList(QComboBox& cboTray, const QStringList& colTrays, int16_t Tray) const {
  cboTray.clear();
  // Adding this first item makes it the selection unless a matching bin is found below.
  cboTray.addItem(QString::fromLatin1(kDefaultPrinterName), 0);
  for (const QString& entry : colTrays) {
    const int number = entry.left(kBinNumberWidth).trimmed().toInt();
    // The name starts at position 8, after the 6-character number and two blanks. A second entry
    // with the same bin number moves the selection to itself.
    cboTray.addItem(entry.mid(8).trimmed(), number);
    if (Tray > 0 && number == Tray) cboTray.setCurrentIndex(cboTray.count() - 1);
  }
}

void clsPrintTray::InitPrinterList(QComboBox& cboPrint) const {
  cboPrint.clear();
  // Unlike the bin list, these items carry no item data.
  cboPrint.addItem(QString::fromLatin1(kDefaultPrinterName));
  cboPrint.addItems(PrinterNames());
}

}  // namespace tw
