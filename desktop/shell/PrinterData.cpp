// Opens the printer assignment dialog.
#include "desktop/shell/PrinterData.h"

#include "desktop/shell/frmPrintAssign.h"
#include "ui/UserInterface.h"

namespace tw {

void PrinterData::ShowDialog(const QStringList& Reports, QWidget* parent) {
  frmPrintAssign dialog(parent);
  dialog.LoadReports(Reports);
  UI().ExecDialog(dialog);
}

}  // namespace tw
