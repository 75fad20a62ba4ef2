// What the rapid and the miscellaneous receipts screens share: the payment panel (receipt
// date, tender, amount, cheque, card, payer, notes and the print tick), the tender's fields
// shown by its band, and the entry read back from the panel.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include <QPointer>

#include "desktop/payments/RapidPayment.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeForm.h"

class QCheckBox;
class QComboBox;
class QEvent;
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

  /// The widgets that make up the payment: the panel, and whatever else of the screen belongs
  /// to the entry (the charge ticks, the charge row), and what tells whether it holds typed
  /// changes not yet saved. Set once, after the screen is built.
  void SetPayment(std::initializer_list<QWidget*> parts, std::function<bool()> typed);
  /// Whether `widget` is a box of the payment.
  bool InPayment(const QWidget* widget) const;
  /// Enter on a box of the payment: moves on to the next box of the payment in the Tab order,
  /// from its last box back to its first, and answers true (the filter eats the event). A
  /// payment is posted by Save alone, so a run of Enters never leaves it for the search's
  /// buttons or list, whose "Save changes?" says Yes by default; with typed changes, Enter on
  /// a field outside it (a search box) goes into it too. Answers false for any other event,
  /// other Enter outside the payment and Enter while a drop-down or menu is open.
  bool MoveOnInPaymentAtEnter(QObject* watched, QEvent* event);
  /// The field being left before a save: one box on within the payment when the focus is in
  /// it (its leave-field rules run), else a Tab as anywhere else.
  void LeaveFieldBeforeSave();
  /// After "Save changes?" is cancelled: the keyboard goes back to the box of the payment it
  /// was last in (its first box when none), so that the typed work is where the clerk is and a
  /// next Enter does not ask again.
  void BackToPayment();

  int32_t tender_ = -1;

 private:
  // The next box of the payment that Tab can reach after `from` in the window's focus chain
  // (boxes outside the payment skipped); nullptr when the payment has none.
  QWidget* NextPaymentStop(QWidget* from) const;

  EnterRing payment_;
  QPointer<QWidget> lastInPayment_;
};

}  // namespace tw
