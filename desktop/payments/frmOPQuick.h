// frmOPQuick: the rapid receipts screen (mode 15). A cashier finds a citation, sees the
// charges expected ticked, types the tender and the payer and posts the payment, printing its
// receipt when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "common/Variant.h"
#include "desktop/payments/RapidPayment.h"
#include "desktop/payments/ReceiptForm.h"
#include "desktop/shell/clsGenerics.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace ado {
class Recordset;
}

namespace tw {

class frmOPQuick : public ReceiptForm {
 public:
  frmOPQuick();
  ~frmOPQuick() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// 0 nothing shown, 1 the search result, 2 a citation and its payment shown.
  int32_t ViewState() const { return viewState_; }
  bool Modified() const { return modified_; }
  /// The last search's rows, filtered to the opened citation.
  std::shared_ptr<ado::Recordset> ResultSet() const { return results_; }

  void LoadRapidCitation(int32_t book, int32_t number);
  /// Posts the entry; answers false in every case (the action that asked does not go on).
  bool SavePayment();
  /// The box tagged "EARLY", "SET", "COURT" or "ADMIN".
  QCheckBox* Charge(const char* tag) const;
  /// The entry as posted last (for the receipt).
  const payments::RapidPayment& Posted() const { return posted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetRapidViewState(int32_t state);
  bool QuerySaveRapidPayment();
  void EnableRapidSearch();
  void SearchRapidCitations();
  void LoadCitationList();
  // After a posting refused because another user changed the citation: the list is read
  // again, the citation's row chosen, so that the clerk sees it as it is now.
  void ShowChangedCitation(int32_t book, int32_t number);
  // Makes the list's row of citation `book`/`number` its current row; nothing when it is not
  // listed.
  void SelectCitation(int32_t book, int32_t number);
  void LoadRapidCombo(int32_t value);
  void OpenSelectedCitation();
  void CalcTotals();
  payments::RapidTicks Ticks() const;
  payments::RapidAmounts Amounts() const;
  QString Term(int32_t term) const;

  clsGenerics generics_;
  std::shared_ptr<ado::Recordset> results_;
  std::shared_ptr<ado::Recordset> detail_;
  payments::CitationAsShown shown_;  // the loaded citation as the desk shows it
  payments::RapidPayment posted_;
  int32_t citationUnique_ = 0;
  std::string fineAllocGroup_, courtAllocGroup_;
  int64_t total_ = 0, balance_ = 0;
  bool loading_ = false;
  bool modified_ = false;
  int32_t viewState_ = 0;

 public:
  QGroupBox *fraLookup = nullptr, *fraCitation = nullptr;
  QLineEdit *cOwner = nullptr, *cTag = nullptr, *nBook = nullptr, *nSeq = nullptr;
  QPushButton *btnSearch = nullptr, *btnClear = nullptr;
  QTreeWidget* lvCitations = nullptr;
  QLineEdit *nPayBook = nullptr, *nPaySeq = nullptr, *dTicketDate = nullptr, *cStatus = nullptr,
            *cOrdinance = nullptr, *mEarlyAmount = nullptr, *mSetAmount = nullptr, *mCourtAmount = nullptr,
            *mAdminFee = nullptr, *mTotalAmount = nullptr, *mPriorPaid = nullptr, *mBalanceDue = nullptr;
  QCheckBox* chkAmt[4] = {};
  QLabel *lTag = nullptr, *lEarlyAmt = nullptr, *lSetAmt = nullptr, *lCourtAmt = nullptr, *lAdminFee = nullptr,
         *lOrdinance = nullptr;
};

/// Prints the receipt of the payment just posted on `screen` (its frames still show it).
void PrintRapidReceipt(frmOPQuick& screen);

}  // namespace tw
