// frmOPMisc: the miscellaneous receipts screen (mode 20). A cashier finds receipts by date,
// payer and keywords, opens one or starts a new one (a quantity of an item at a unit price,
// one tender, a payer), saves it, prints its receipt, or deletes it.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "common/Variant.h"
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

class frmOPMisc : public ReceiptForm {
 public:
  frmOPMisc();
  ~frmOPMisc() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// 0 nothing shown, 1 the list, 2 a new receipt, 3 an opened receipt.
  int32_t ViewState() const { return viewState_; }
  bool Modified() const { return modified_; }

  void NewReceipt();
  void ShowReceipt(int32_t id);
  /// Checks and stores the receipt shown; true when it was stored.
  bool SaveReceipt();
  void DeleteReceipt();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetMiscViewState(int32_t state);
  bool QuerySaveMiscReceipt();
  void EnableMiscSearch();
  void SearchMiscReceipts(bool say);
  void LoadReceiptList();
  // Makes the list's row of receipt `id` its current row; nothing when it is not listed.
  void SelectReceipt(int32_t id);
  void OpenSelectedReceipt();

  clsGenerics generics_;
  std::shared_ptr<ado::Recordset> results_;
  std::shared_ptr<ado::Recordset> receipt_;
  bool loading_ = false;
  bool modified_ = false;
  int32_t viewState_ = 0;

 public:
  QGroupBox *fraLookup = nullptr, *fraCharge = nullptr;
  QLineEdit *dFindDate = nullptr, *cFindOwner = nullptr, *cKeywords = nullptr;
  QPushButton *btnSearch = nullptr, *btnClear = nullptr;
  QTreeWidget* lvDetails = nullptr;
  QLineEdit *mUnitPrice = nullptr, *fQty = nullptr;
  QComboBox* cboItemCode = nullptr;
};

/// Prints the receipt of the receipt just saved on `screen` (its fields still show it).
void PrintMiscReceipt(frmOPMisc& screen);

}  // namespace tw
