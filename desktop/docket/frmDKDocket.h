// Mode 22: the docket list. One state's dockets at a time (new, open, or closed in one year)
// beside the header of one docket, which the clerk edits and saves; creates, reschedules and
// releases dockets, and opens a docket's lines (mode 23).
#pragma once

#include <memory>

#include <QString>
#include <Qt>

#include "common/Variant.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ado {
class Recordset;
}

namespace tw {

/// The court time a clerk typed, as hours × 100 + minutes: "9" 900, "9:30" and "930" 930,
/// "2:30 PM" 1430; the empty text 0. Not yet made a whole number of the column's range:
/// "-400" gives -40000, which the save refuses with Overflow.
double CourtTimeOfText(const QString& text);
/// True for a court time a docket may carry: none (0 or less), or 6:00 to 22:00.
bool CourtTimeAccepted(double hhmm);
/// A stored court time as the screen shows it: empty for none (0 or Null) and for a value
/// that is no time of day.
QString CourtTimeText(const Variant& hhmm);

class frmDKDocket : public ModeForm {
 public:
  frmDKDocket();
  ~frmDKDocket() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// Loads the list the list choice shows, hides the header and sets the list state.
  void ListChoiceClicked();
  /// Shows the header of the listed docket of that number; nothing when it is not listed.
  void ShowDocket(const QString& number);
  /// Writes the header to its docket; true when it was written.
  bool SaveDocket();
  /// The save question when the header holds edits; true when the screen may go on.
  bool QuerySaveDocket();

  void CreateDocket();
  void RescheduleDocket();
  void ReleaseDocket();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Lists the dockets of the list choice; false when the list was not read (it then says so and
  // lists nothing).
  bool LoadDocketList();
  void SetDocketEditState(int32_t state);
  void OpenSelected();
  void MoveSelection(bool next);
  void FindDocket();
  void ToolbarClicked(const QString& tag);
  /// The list row of the docket `nCode` shows, or nullptr.
  QTreeWidgetItem* RowOfShownDocket() const;
  /// Gives the keyboard to the list when it has rows, else to the list choice (also when the
  /// keyboard is on no widget the clerk sees); an empty list is no stop of the keyboard.
  void FocusList();
  /// Whether the keyboard is on a widget of the screen that shows it has it.
  bool FocusIsShown() const;
  /// "Open" on exactly while the list draws a row selected.
  void SyncOpen();

  QComboBox* cboDocket;
  QTreeWidget* lvDocket;
  QWidget* picDetails;
  QLineEdit* nCode;
  QLineEdit* dCourtDate;
  QPushButton* btnCourtDate;
  QLineEdit* cCourtTime;
  QLineEdit* cRoom;
  QLineEdit* cJudge;
  QComboBox* cboDocketStatus;
  QLineEdit* dRescheduleDate;
  QLineEdit* nRescheduleDocket;
  QToolButton* btnDetails;
  QToolButton* btnReschedule;
  QToolButton* btnRelease;

  std::shared_ptr<ado::Recordset> dockets_;
  QString findText_;
  int32_t editState_ = 0;
  // Whether the list shows what its last read found: Next and Prior move only through such a
  // list.
  bool listRead_ = false;
  bool dirty_ = false;
  Qt::FocusPolicy listFocus_ = Qt::StrongFocus;
  EnterRing header_;  // the header's boxes, which Enter walks round
  clsGenerics generics_;
};

}  // namespace tw
