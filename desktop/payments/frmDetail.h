// The transaction wizard: one payment, adjustment or returned-payment void on one citation,
// entered step by step and posted from its summary, or one of the citation's transactions
// looked at on the summary alone. Modal over the details entry screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

#include "desktop/payments/PaymentMath.h"
#include "desktop/payments/TransactionPosting.h"
#include "desktop/shell/DataChangeTarget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ado {
class Recordset;
}

namespace tw {

class clsGenerics;

class frmDetail : public QDialog, public DataChangeTarget {
 public:
  frmDetail(QWidget* parent = nullptr);
  ~frmDetail() override;

  /// Opens the wizard on the citation `citation` is positioned on: a new transaction when
  /// `detailReference` is 0, else a look at that Detail row. Returns when the wizard has
  /// closed; a failure to set it up shows its text and returns without opening it.
  void Display(std::shared_ptr<ado::Recordset> citation, int32_t detailReference);

  void DataChange(QWidget* changed) override;

  /// The step shown: 0 to 10, 99 once closed.
  int32_t Step() const { return step_; }
  /// Whether the wizard posted its transaction.
  bool Posted() const { return posted_; }
  /// Whether the clerk changed an entry since the wizard opened.
  bool Modified() const { return modified_; }
  /// The citation the wizard was opened on (the receipt reads it).
  ado::Recordset* CitationRows() const { return citation_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  /// Escape is the Cancel button: a modified wizard asks "Save changes?" first.
  void keyPressEvent(QKeyEvent* event) override;

 public:
  /// The close box: closes without asking and without posting.
  void reject() override;


 private:
  QWidget* Panel(int step, const QString& heading);
  // Puts `control` with its label on the next row of the step's panel.
  void Place(int step, QWidget* control, const char* name, const char* label, const QString& caption);
  QLineEdit* Box(int step, const char* name, const char* label, const QString& caption, int maxLength,
                 bool readOnly = false);
  void BuildControls();
  void FormLoad();
  void ShowStep(int32_t step);
  void FillTransactionCombo(QComboBox& combo, int32_t selectId);
  void LoadCitationPayment();
  void ShowTransactionSummary();
  bool ContinueStep();  // answers whether the step moved on
  std::vector<QTreeWidgetItem*> TickedPayments() const;  // the payments to reverse
  bool Refuse(const QString& message, QWidget* focus, const QString& title = QString());
  /// Refuses the first box whose amount no money column holds ("Overflow", focus on the box);
  /// answers whether one was refused.
  bool RefuseUnfit(std::initializer_list<QLineEdit*> boxes);
  void ComputeTransactionSummary();
  bool QuerySaveTransaction();
  bool SaveTransaction();
  void OnCancel();

  std::unique_ptr<clsGenerics> generics_;
  std::map<int, QWidget*> panels_;
  std::map<int, QLabel*> headings_;
  std::shared_ptr<ado::Recordset> citation_;
  std::shared_ptr<ado::Recordset> detail_;
  payments::CitationAsShown shown_;  // the citation as the wizard opened on it
  int32_t citationUnique_ = 0;
  int32_t detailReference_ = 0;
  int32_t step_ = -1;
  int32_t transType_ = 0, phase_ = 0, tender_ = 0;
  int32_t entryAmount_ = 0, adjustAmount_ = 0, revisedFine_ = 0;
  int32_t balance_ = 0;  // the summary's balance
  payments::CitationCharges charges_;
  payments::PaymentHistory history_;
  payments::AmountsDue due_;
  bool modified_ = false;
  // The transaction was posted (committed) by this wizard: a second Continue shows it posted
  // and never posts it again.
  bool posted_ = false;
  bool loading_ = false;
  std::optional<QString> summaryFailure_;  // why the summary shown could not be worked out
  QLineEdit* unfitAdjust_ = nullptr;       // the adjustment box whose figures do not fit

 public:
  // The controls, by the names the clerk's scripts and the receipt know them by.
  QComboBox *cboTransType = nullptr, *cboPhase = nullptr, *cboTender = nullptr;
  QLineEdit *dReceiptDate = nullptr, *cCheckNo = nullptr, *mCheckAmount = nullptr, *dCheckDate = nullptr;
  QLineEdit *nCCard = nullptr, *nCCExpire = nullptr, *nCCCode = nullptr, *mCCAmount = nullptr;
  QLineEdit *mCashAmount = nullptr, *mOtherAmount = nullptr, *dOtherDate = nullptr;
  QLineEdit *mAdjustOriginal = nullptr, *mPriorAdjust = nullptr, *mAdjustAmount = nullptr, *mAdjustRevised = nullptr;
  QTreeWidget* lvPayments = nullptr;
  QLineEdit* mNSFFee = nullptr;
  QLineEdit *cFName = nullptr, *cMName = nullptr, *cLName = nullptr, *cAddr1 = nullptr, *cAddr2 = nullptr,
            *cCity = nullptr, *cState = nullptr, *cPostal = nullptr, *tPhone = nullptr, *tFax = nullptr,
            *aEmail = nullptr;
  QPlainTextEdit* sRemarks = nullptr;
  QLineEdit *mSummaryFine = nullptr, *mSummaryCourt = nullptr, *mSummaryAdmin = nullptr, *mSummaryTotal = nullptr,
            *mSummaryOther = nullptr, *mSummaryThis = nullptr, *mSummaryAdjustments = nullptr,
            *mSummaryBalance = nullptr;
  QCheckBox* chkReceipt = nullptr;
  QPushButton *btnCancel = nullptr, *btnContinue = nullptr;
};

/// Prints the receipt of the transaction the wizard shows (after its posting has committed).
void PrintTransactionReceipt(frmDetail& wizard);

}  // namespace tw
