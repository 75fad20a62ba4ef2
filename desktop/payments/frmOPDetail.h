// frmOPDetail: the details entry screen (mode 14). A cashier finds a citation, sees its
// amounts and its transactions, and opens the transaction wizard for a new transaction or to
// look at a listed one. The screen itself saves nothing.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "common/Variant.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ado {
class Recordset;
}

namespace tw {

class frmOPDetail : public ModeForm {
 public:
  frmOPDetail();
  ~frmOPDetail() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// 0 nothing shown, 1 a search result, 3 a citation shown.
  int32_t ViewState() const { return viewState_; }
  /// The last search's rows, filtered to the shown citation; nullptr when there is none.
  std::shared_ptr<ado::Recordset> ResultSet() const { return results_; }

  /// Opens the wizard on the shown citation: 0 for a new transaction, else the Detail row
  /// to look at; then shows the citation again.
  void OpenTransaction(int32_t key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetDetailViewState(int32_t state);
  bool QuerySaveDetail();
  void UpdateDetailFindState();
  void SearchDetailCitations();
  void RunDetailSearch();
  void ShowCitation(int32_t book, int32_t number);
  void LoadDetailList();
  void OpenSelectedCitation();
  void OpenSelectedTransaction();
  void Step(bool forward);
  QString Term(int32_t term) const;

  clsGenerics generics_;
  std::shared_ptr<ado::Recordset> results_;
  bool loading_ = false;
  bool modified_ = false;
  int32_t viewState_ = 0;

 public:
  QGroupBox *fraLookup = nullptr, *fraCitation = nullptr;
  QLineEdit *nFindBook = nullptr, *nFindSeq = nullptr, *cFindOwner = nullptr, *cFindTag = nullptr,
            *cKeywords = nullptr;
  QPushButton *btnSearch = nullptr, *btnClear = nullptr;
  QTreeWidget *lvCitations = nullptr, *lvDetail = nullptr;
  QLineEdit *nBook = nullptr, *nSeq = nullptr, *dTicketDate = nullptr, *cStatus = nullptr, *cOrdinance = nullptr,
            *mSetAmount = nullptr, *mCourtAmt = nullptr, *mSetEarly = nullptr, *mTotalPaid = nullptr;
  QLabel *lTag = nullptr, *lOrdinance = nullptr, *lFineAmt = nullptr, *lCourtAmt = nullptr, *lEarlyAmt = nullptr;
};

}  // namespace tw
