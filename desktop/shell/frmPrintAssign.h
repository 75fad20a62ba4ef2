// The printer assignment dialog: the user picks a print category, then its printer and
// paper source, and applies the choice to that category or to all of them.
#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "desktop/shell/clsPrintTray.h"
#include "desktop/shell/clsPrtAssign.h"

class QComboBox;
class QPushButton;

namespace tw {

/// "Printer Assignment": reads the saved assignments when it is created and saves what the
/// user applies. Controls (objectName): cboReport, cboPrinter, cboTray, OKButton,
/// CancelButton, btnApply, btnApplyAll.
class frmPrintAssign : public QDialog {
  Q_OBJECT

 public:
  explicit frmPrintAssign(QWidget* parent = nullptr);
  ~frmPrintAssign() override;

  /// Fills the category list from texts "ID;Caption" (a text without ";" is both) and shows
  /// no category.
  void LoadReports(const QStringList& Reports);

 private:
  void cboReport_Click();
  void cboPrinter_Click();
  void cboTray_Click();
  void btnApply_Click();
  void btnApplyAll_Click();
  void OKButton_Click();
  // Assigns the printer and bin on show to `id` and saves it; a failed write is reported.
  bool SaveAssignment(const QString& id);
  void EnableApply(bool apply, bool applyAll);

  QComboBox* cboReport_ = nullptr;
  QComboBox* cboPrinter_ = nullptr;
  QComboBox* cboTray_ = nullptr;
  QPushButton* OKButton_ = nullptr;
  QPushButton* CancelButton_ = nullptr;
  QPushButton* btnApply_ = nullptr;
  QPushButton* btnApplyAll_ = nullptr;

  clsPrintTray trays_;
  std::unique_ptr<clsPrtAssign> assignments_;
  QStringList reportIds_;
  // The category on show (empty ID when none), its assignment as read, and the bin list of
  // the printer on show.
  QString shownId_;
  QString shownCaption_;
  QString assignedPrinter_;
  int16_t assignedBin_ = 0;
  QStringList trayList_;
  // Set while the dialog changes its own combo boxes, so that is not taken for an edit.
  bool filling_ = false;
};

}  // namespace tw
