// frmOPLookup: the citation search (mode 11). Fourteen criteria, one broker request, a list
// of the matching citations, and the chosen one opened in the citation screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace ado {
class Recordset;
}

namespace tw {

/// The citation search screen. The criteria typed, the date and status options, the chosen
/// statuses and the two check boxes persist across visits; the lists of agencies and makes
/// and the result list are refilled or emptied at every entry.
class frmOPLookup : public ModeForm {
 public:
  frmOPLookup();
  ~frmOPLookup() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// Builds the fourteen keys, asks the broker and fills the list; a failed request leaves
  /// the list and the menu as they were.
  void RunCitationSearch();
  /// RunCitationSearch, then the no-match message when the list is empty.
  void SearchCitations();
  void ClearSearchCriteria();
  void UpdateFindState();

  /// The statuses the "Specific" option searches (decimal ElementIDs).
  const std::vector<std::string>& ChosenStatuses() const { return statuses_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillLookupCombo(QComboBox& combo);
  void DateOption(int index);
  void StatusOption(int index);
  void ChooseStatuses();
  void OpenSelected();
  Variant Keys() const;

  std::shared_ptr<ado::Recordset> results_;
  std::vector<std::string> statuses_{std::string()};
  clsGenerics generics_;

  QGroupBox *fraIssueDate, *fraIssueBy, *fraIssueTo, *fraStatus, *fraKeywords;
  QRadioButton* optIssueDate[3];
  QRadioButton* optStatus[2];
  QLineEdit *dIssuedFrom, *dIssuedThru, *nBadge, *nBook, *nSeq, *cOwner, *nTelephone, *cTag, *cKeywords;
  QComboBox *cboAgency, *cboMake;
  QLabel *lAgency, *lTag;
  QPushButton *btnStatus, *btnSearch, *btnClear;
  QCheckBox *chkArchive, *chkSubmitted;
  QTreeWidget* lvCitations;
};

}  // namespace tw
