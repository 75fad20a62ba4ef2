// The printer and paper-source lists of the printer assignment dialog: the installed
// printers, and the paper bins of one printer as list entries and combo-box items.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

class QComboBox;

namespace tw {

/// Builds the printer and paper-bin lists from the print system.
class clsPrintTray {
 public:
  /// The paper-bin entries of the installed printer `PrinterName` (any case): each the bin
  /// number right-aligned to 6 characters, two blanks and the bin's name (at most 24
  /// characters). Empty when no printer matches (as for "DEFAULT") or it reports no bins.
  QStringList GetTrayCollection(const QString& PrinterName) const;

  /// Fills `cboTray` with "DEFAULT" (data 0) and then each entry's name with its bin number as
  /// item data; when `Tray` is greater than 0, selects the item of that bin.
  void InitTrayList(QComboBox& cboTray, const QStringList& colTrays, int16_t Tray) const;

  /// Fills `cboPrint` with "DEFAULT" and then every installed printer, in the system's order.
  void InitPrinterList(QComboBox& cboPrint) const;

  /// One entry of a bin list as GetTrayCollection writes it.
  static QString TrayEntry(int16_t number, const QString& name);
};

}  // namespace tw
