// Opens the printer assignment dialog for a list of print categories.
#pragma once

#include <QStringList>

class QWidget;

namespace tw {

/// The entry to the printer assignment dialog.
class PrinterData {
 public:
  /// Shows "Printer Assignment" modally (through UI()) for the categories `Reports`, texts
  /// "ID;Caption", and closes it when the user is done.
  void ShowDialog(const QStringList& Reports, QWidget* parent = nullptr);
};

}  // namespace tw
