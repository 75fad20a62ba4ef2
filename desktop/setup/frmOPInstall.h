// frmOPInstall: the handheld units screen (mode 17). Lists the Palm Desktop's users (one per
// handheld unit) with their last installation and HotSync, shows whether this PC is ready
// for HotSync, registers the conduit, and makes ticked units known to the database with the
// handheld application queued for their next HotSync.
#pragma once

#include <memory>

#include <QString>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace ado {
class Recordset;
}

namespace tw {

class clsInstaller;
class clsPalmUsers;

/// The handheld units screen. Each entry reads the Palm Desktop, the handheld rows and the
/// file versions afresh; leaving drops what it read.
class frmOPInstall : public ModeForm {
 public:
  explicit frmOPInstall(QWidget* parent = nullptr);
  ~frmOPInstall() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;

  /// The files queued on each unit installed, in order: the handheld application first.
  static const QStringList& UnitFiles();
  /// The conduit file, in the program's folder (its name matched without regard to case).
  static const QString kConduitFile;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadUnits();
  void ShowConduitStatus();
  void btnInstallConduit_Click();
  void btnInstallUnit_Click();
  // False, after showing why, when the Palm Desktop could not be read on entering the mode.
  bool PalmReady();

  // Made first, so the list leads the screen's tab order however the screen is parented.
  QTreeWidget* lvHandHelds_;
  QPushButton* btnInstallConduit_;
  QPushButton* btnInstallUnit_;
  QPlainTextEdit* cConduitStatus_;
  clsGenerics generics_;

  std::unique_ptr<clsPalmUsers> PalmUsers_;
  std::unique_ptr<clsInstaller> Installer_;
  std::shared_ptr<ado::Recordset> HandheldRows_;
  QString palmError_;
};

}  // namespace tw
