// What the rapid and the miscellaneous receipts screens share: the payment panel (receipt
// date, tender, amount, cheque, card, payer, notes and the print tick), the tender's fields
// shown by its band, and the entry read back from the panel.
#pragma once

#include <cstdint>
#include <optional>

#include "desktop/payments/RapidPayment.h"
#include "desktop/shell/ModeForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tw {

class ReceiptForm : public ModeForm {
 public:
  QGroupBox* fraPayment = nullptr;
  QComboBox* cboTender = nullptr;
  QLineEdit *dReceiptDate = nullptr, *mTender = nullptr, *dCheckDate = nullptr, *cCheckNo = nullptr,
            *nCCard = nullptr, *nCCExpire = nullptr, *nCCCode = nullptr, *cFName = nullptr, *cMName = nullptr,
            *cLName = nullptr, *cAddr1 = nullptr, *cAddr2 = nullptr, *cCity = nullptr, *cState = nullptr,
            *cPostal = nullptr, *tPhone = nullptr, *tFax = nullptr, *aEmail = nullptr;
  QPlainTextEdit* sRemarks = nullptr;
  QCheckBox* chkReceipt = nullptr;
  QLabel *lState = nullptr, *lPostal = nullptr, *lCheckDate = nullptr, *lCheckNo = nullptr, *lCCard = nullptr,
         *lCCExpire = nullptr, *lCCCode = nullptr;

 protected:
  /// Builds the payment panel; its boxes' keys go through this form's event filter.
  QGroupBox* BuildPaymentPanel();
  /// The agency's words in the panel's captions.
  void SetPaymentCaptions();
  /// The tender chosen (-1 for none); shows the cheque fields for a cheque, the card fields
  /// for a card.
  void cboTender_Click();
  /// The entry's problems, shown in "Problems with Payment" with the focus on the box of the
  /// first problem listed; true when there is none.
  bool EntryAccepted();
  /// The typed tender amount; when no money column holds it, "Overflow" titled "While
  /// Saving...", the focus on the tender box, and nothing.
  std::optional<int32_t> TenderAmount();
  payments::Payer PayerOfPanel() const;

  int32_t tender_ = -1;
};

}  // namespace tw
