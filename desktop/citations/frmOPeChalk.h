// frmOPeChalk: the electronic chalk inquiry (mode 21). The chalk marks the handhelds
// recorded, by encounter date range and plate tag; it only reads.
#pragma once

#include <memory>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace ado {
class Recordset;
}

namespace tw {

/// A time of day stored as hour × 100 + minute, as the list shows it: the last two digits
/// after a colon, the others before it (930 shows "9:30", 1405 "14:05").
QString HourMinuteText(const QString& number);

/// The chalk inquiry screen. The date option, the date texts and the tag persist across
/// visits; the list is emptied at every entry.
class frmOPeChalk : public ModeForm {
 public:
  frmOPeChalk();
  ~frmOPeChalk() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  void SearchChalks();
  /// SearchChalks, then the no-match message when the list is empty.
  void FindChalks();
  void ClearChalkFilter();
  void UpdateChalkFindState();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DateOption(int index);

  std::shared_ptr<ado::Recordset> results_;
  clsGenerics generics_;

  QGroupBox* fraChalk;
  QRadioButton* optEncounteredDate[3];
  QLineEdit *dEncounteredFrom, *dEncounteredThru, *cTag;
  QLabel* lTag;
  QTreeWidget* lveChalk;
};

}  // namespace tw
