// Mode 23: the lines of one docket. The clerk opens a line, records its disposition and
// amounts and saves it; the toolbar defaults the lines left without a disposition and posts
// the docket to its citations, and prints the docket letters.
#pragma once

#include <memory>

#include <QString>

#include "desktop/docket/DocketLetters.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ado {
class Recordset;
}

namespace tw {

class DocketCitationView;

/// The description of a disposition code ("Guilty" for "G"); a code without one (blank,
/// "O", empty) is its own description.
QString DispositionDescr(const QString& code);
/// True for the codes that have a disposition letter: J, M, L, N and R.
bool IsLetterDisposition(const QString& code);

class frmDKDetail : public ModeForm {
 public:
  frmDKDetail();
  ~frmDKDetail() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  void LoadDocketLines(const QString& find);
  void ShowDocketLine(const QString& rowText);
  /// Writes the panel to the shown line; true when it was written.
  bool SaveDocketLine();
  bool QuerySaveDocketLine();
  /// Gives every line without a disposition the code "L", all of them or none; answers how
  /// many it stored.
  int32_t DefaultUndisposedLines();
  /// Posts the docket; true when it is posted.
  bool PostDocket();
  /// Previews the docket report of a docket on the printer of the "REPORT" assignment.
  void PrintDocketReport(int32_t docketNo);
  /// The citation view of the opened line.
  DocketCitationView& CitationView() { return *citationView_; }
  /// A letters menu entry (its tag): a walk of all lines from the list, or a reprint of the
  /// selected row's line; the lines are read again afterwards.
  void LettersClicked(const QString& tag);
  /// The letters session, for the tests: its printer and whether it runs.
  const DocketLetters& Letters() const { return letters_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowDispositionFields();
  void SetDocketLineEditState(int32_t state);
  void HidePanel();
  void OpenSelected();
  void MoveSelection(bool next);
  void FindDocketLine();
  void ToolbarClicked(const QString& tag);
  QTreeWidgetItem* RowOfLine(int32_t line) const;
  /// "Open" on exactly while the list draws a row selected.
  void SyncOpen();
  void MarkRow(QTreeWidgetItem* item, const QString& code, bool printed) const;

  QTreeWidget* lvDetail;
  QWidget* picDetail;
  QComboBox* cboDisposition;
  QLabel* lOriginal;
  QLabel* lRevised;
  QLabel* lFineAmt;
  QLabel* lCourtCosts;
  QLabel* lTotalAmount;
  QLineEdit* mOrigFineAmt;
  QLineEdit* mOrigCourtCosts;
  QLineEdit* mOrigTotalAmount;
  QLineEdit* mRevisedFineAmount;
  QLineEdit* mRevisedCourtCosts;
  QLineEdit* mRevisedTotalAmt;
  QLabel* lCourtDate;
  QLineEdit* dCourtDate;
  QPushButton* btnCourtDate;
  QPlainTextEdit* sRemarks;
  QToolBar* Toolbar1;
  QScrollArea* picWindow = nullptr;
  std::unique_ptr<DocketCitationView> citationView_;

  int32_t docketNo_ = 0;
  int32_t currentLine_ = 0;
  int32_t editState_ = 1;
  bool dirty_ = false;
  EnterRing line_;  // the line's boxes, which Enter walks round
  std::shared_ptr<ado::Recordset> lines_;
  std::shared_ptr<ado::Recordset> listed_;
  clsGenerics generics_;
  DocketLetters letters_;
};

}  // namespace tw
