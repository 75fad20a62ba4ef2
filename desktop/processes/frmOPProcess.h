// frmOPProcess: mode 18, the process screen. Every row of the process table under a header
// per Major with the number of items waiting, an Execute button per row that runs the
// process in the run dialog, and the row's last run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/processes/ProcessScreens.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tw {

/// Controls: the headings lProcessH, lLastRunH, lByH, lDescriptionH; per Major lMajor<major>
/// and lCount<major>; per row (from 1) btnExecute<row> (tag: the ProcessID), lLastRun<row>,
/// lBy<row> and lDescription<row>, in a scroll area.
class frmOPProcess : public ModeForm {
  Q_OBJECT
 public:
  frmOPProcess();

  /// Takes the clerk's font (the rows built later inherit it from the list).
  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void NotifyMenu(const QString&) override {}
  void DataChange(QWidget*) override {}

  /// Rebuilds the list from the process rows.
  void LoadProcessList();
  /// Fills the waiting count of one Major's header (nothing when the screen shows none): blank
  /// while it is read and when its read fails (its request's box says why), then the window
  /// is drawn, so that a screen's counts land one by one.
  void UpdateCount(int32_t major);
  /// Runs the process of one row (from 1), then stamps it and adds its history row.
  void Execute(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ProcessRow {
    int32_t processID = 0;
    int32_t major = 0;
    int32_t minor = 0;
    QPushButton* button = nullptr;
    QLabel* lastRun = nullptr;
    QLabel* by = nullptr;
    QLabel* details = nullptr;
  };

  void ClearList();
  /// Blanks the counts of `majors`, then fills each in turn (UpdateCount).
  void FillCounts(const std::vector<int32_t>& majors);
  void RefreshCounts();
  QLabel* CountLabel(int32_t major) const;
  /// The number waiting for one Major's processes; none for a Major without a count.
  std::optional<int32_t> WaitingCount(int32_t major);
  void ShowLastRun(const ProcessRow& row, const Variant& lastRun, const std::string& user,
                   const std::string& workstation);

  QScrollArea* scroll_;
  QWidget* list_;
  QGridLayout* grid_;
  std::vector<ProcessRow> rows_;
  std::vector<QWidget*> built_;
  clsGenerics generics_;
};

}  // namespace tw
