// The payment panel of the receipts screens.
#include "desktop/payments/ReceiptForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Money.h"
#include "common/Number.h"
#include "desktop/payments/CitationLookup.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"

namespace tw {

namespace {

constexpr int kNotesMax = 1000;  // the longest note a receipt takes

}  // namespace

// Creates the panel's boxes first and then places them, so each label and box can be put in the
// grid by its cell number. The combo and the notes box get this form's event filter here, and the
// remaining boxes are made through MakeBox.
QGroupBox* ReceiptForm::BuildPaymentPanel() {
  auto label = &MakeLabel;
  auto box = [this](const char* name, int maxLength) { return MakeBox(fraPayment, this, name, maxLength); };
  fraPayment = MakeFrame(this, "fraPayment", QStringLiteral("Payment"));
  auto* pay = new QGridLayout(fraPayment);
  dReceiptDate = box("dReceiptDate", 12);
  cboTender = new QComboBox(fraPayment);
  cboTender->setObjectName(QStringLiteral("cboTender"));
  cboTender->installEventFilter(this);
  mTender = box("mTender", 8);
  lCheckDate = label(fraPayment, "lCheckDate", QStringLiteral("Check Date:"));
  dCheckDate = box("dCheckDate", 12);
  lCheckNo = label(fraPayment, "lCheckNo", QStringLiteral("Check No:"));
  cCheckNo = box("cCheckNo", 8);
  lCCard = label(fraPayment, "lCCard", QStringLiteral("Credit Card:"));
  nCCard = box("nCCard", 25);
  lCCExpire = label(fraPayment, "lCCExpire", QStringLiteral("Exp. mmdd:"));
  nCCExpire = box("nCCExpire", 4);
  lCCCode = label(fraPayment, "lCCCode", QStringLiteral("Secure #:"));
  nCCCode = box("nCCCode", 5);
  // The payer's names, address and city hold what their columns hold.
  cFName = box("cFName", 30);
  cMName = box("cMName", 30);
  cLName = box("cLName", 30);
  cAddr1 = box("cAddr1", 30);
  cAddr2 = box("cAddr2", 30);
  cCity = box("cCity", 30);
  lState = label(fraPayment, "lState", QStringLiteral("State:"));
  cState = box("cState", 5);
  lPostal = label(fraPayment, "lPostal", QStringLiteral("Zip:"));
  cPostal = box("cPostal", 10);
  tPhone = box("tPhone", 20);
  tFax = box("tFax", 20);
  aEmail = box("aEmail", 50);
  const std::pair<QWidget*, QWidget*> cells[] = {
      {label(fraPayment, "lReceivedDate", QStringLiteral("Receipt Date:")), dReceiptDate},
      {label(fraPayment, "lTender", QStringLiteral("Tender Type:")), cboTender},
      {label(fraPayment, "lAmount", QStringLiteral("Amount:")), mTender},
      {label(fraPayment, "lOwnerFName", QStringLiteral("First:")), cFName},
      {label(fraPayment, "lOwnerMName", QStringLiteral("Middle:")), cMName},
      {label(fraPayment, "lOwnerLName", QStringLiteral("Last:")), cLName},
      {label(fraPayment, "lAddr1", QStringLiteral("Addr 1:")), cAddr1},
      {label(fraPayment, "lAddr2", QStringLiteral("Addr 2:")), cAddr2},
      {label(fraPayment, "lOwnerCity", QStringLiteral("City:")), cCity},
      {lState, cState},
      {lPostal, cPostal},
      {label(fraPayment, "lOwnerPhone", QStringLiteral("Phone:")), tPhone},
      {label(fraPayment, "lOwnerFax", QStringLiteral("Fax:")), tFax},
      {label(fraPayment, "lEMail", QStringLiteral("E-Mail:")), aEmail},
      // Last, so that the fields a tender hides leave no gap between the others.
      {lCheckDate, dCheckDate},
      {lCheckNo, cCheckNo},
      {lCCard, nCCard},
      {lCCExpire, nCCExpire},
      {lCCCode, nCCCode}};
  int cell = 0;
  for (const auto& [lbl, field] : cells) {
    // Three label/box pairs share a grid row. For example, cell 4 (Middle) lands in row 1, with
    // its label in column 2 and its box in column 3. The nineteen cells fill rows 0 to 6, so the
    // notes start at row 7.
    pay->addWidget(lbl, cell / 3, (cell % 3) * 2);
    pay->addWidget(field, cell / 3, (cell % 3) * 2 + 1);
    ++cell;
  }
  sRemarks = new QPlainTextEdit(fraPayment);
  sRemarks->setObjectName(QStringLiteral("sRemarks"));
  clsGeneric::SetTypingMax(sRemarks, kNotesMax);
  sRemarks->setMaximumHeight(60);
  pay->addWidget(label(fraPayment, "lNotes", QStringLiteral("Notes:")), 7, 0);
  // The notes span the five columns to the right of their label, as wide as the three pairs above
  // them.
  pay->addWidget(sRemarks, 7, 1, 1, 5);
  chkReceipt = new QCheckBox(QStringLiteral("Print Receipt"), fraPayment);
  chkReceipt->setObjectName(QStringLiteral("chkReceipt"));
  pay->addWidget(chkReceipt, 8, 1);
  // The notes and the print tick move on at Enter as every other field of the panel does: a
  // note takes no line breaks from the keyboard, and Enter never leaves the clerk on the tick.
  sRemarks->installEventFilter(this);
  chkReceipt->installEventFilter(this);
  // Every change of the chosen item, whether by the clerk or by code, reads the tender again and
  // shows or hides the cheque and card fields.
  connect(cboTender, &QComboBox::currentIndexChanged, this, [this] { cboTender_Click(); });
  return fraPayment;
}

void ReceiptForm::SetPaymentCaptions() {
  // The labels are built with fixed captions, and this replaces the state, postal and cheque words
  // with the agency's own.
  lState->setText(LookupVernacular(eVenState) + QStringLiteral(":"));
  lPostal->setText(LookupVernacular(eVenpostal) + QStringLiteral(":"));
  lCheckDate->setText(LookupVernacular(eVenCheck) + QStringLiteral(" Date:"));
  lCheckNo->setText(LookupVernacular(eVenCheck) + QStringLiteral(" No:"));
}

void ReceiptForm::cboTender_Click() {
  tender_ = cboTender->currentIndex() < 0 ? -1 : ComboItemData(*cboTender, cboTender->currentIndex());
  // A tender in neither band, including -1 for none chosen, hides both the cheque fields and the
  // card fields.
  const bool check = tender_ >= eTenderCheck_Begin && tender_ <= eTenderCheck_End;
  const bool card = tender_ >= eTenderCC_Begin && tender_ <= eTenderCC_End;
  for (QWidget* w : std::initializer_list<QWidget*>{lCheckDate, dCheckDate, lCheckNo, cCheckNo}) w->setVisible(check);
  for (QWidget* w : std::initializer_list<QWidget*>{lCCard, nCCard, lCCExpire, nCCExpire, lCCCode, nCCCode})
    w->setVisible(card);
}

bool ReceiptForm::EntryAccepted() {
  // The texts follow the member order of ReceiptEntryTexts: tender, amount, receipt date, cheque
  // number, cheque date and card expiry. The card number and security code are not part of the
  // check.
  const payments::ReceiptEntryTexts texts{tender_,             S(mTender->text()),    S(dReceiptDate->text()),
                                          S(cCheckNo->text()), S(dCheckDate->text()), S(nCCExpire->text())};
  const auto problems =
      payments::ReceiptEntryProblems(texts, Globals().PaymentDate, S(LookupVernacular(eVenCheck)));
  if (problems.empty()) return true;
  // ProblemText lists the last problem found first, so the focus goes to the box of the problem
  // shown at the top. A focus name that matches no child widget leaves the focus where it is.
  if (QWidget* focus = findChild<QWidget*>(QString::fromStdString(problems.back().focus))) focus->setFocus();
  UI().MsgBox(QString::fromStdString(payments::ProblemText(problems)), vbOKOnly,
              QStringLiteral("Problems with Payment"));
  return false;
}

std::optional<int32_t> ReceiptForm::TenderAmount() {
  // An amount that no money column can hold yields nothing. The clerk is told, the tender box
  // takes the focus, and the caller gets no amount to post.
  if (const std::optional<int32_t> amount = money::TryFromTyped(S(mTender->text()))) return amount;
  UI().MsgBox(Q(num::OverflowText()), vbOKOnly, QStringLiteral("While Saving..."));
  mTender->setFocus();
  return std::nullopt;
}

payments::Payer ReceiptForm::PayerOfPanel() const {
  // The values are given in Payer's member order, the same order SetPayerColumns writes them:
  // names, addresses, city, state, postal, phone, fax and e-mail.
  return {S(cFName->text()), S(cMName->text()), S(cLName->text()), S(cAddr1->text()), S(cAddr2->text()),
          S(cCity->text()),  S(cState->text()), S(cPostal->text()), S(tPhone->text()), S(tFax->text()),
          S(aEmail->text())};
}

void ReceiptForm::SetPayment(std::initializer_list<QWidget*> parts, std::function<bool()> typed) {
  payment_.Set(parts);
  payment_.SetTyped(std::move(typed));
  // The connection watches focus across the whole application. It remembers only the boxes that
  // belong to the payment, so focus moving outside keeps the last payment box for BackToPayment.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && InPayment(now)) lastInPayment_ = now;
  });
}

bool ReceiptForm::InPayment(const QWidget* widget) const { return payment_.Holds(widget); }

QWidget* ReceiptForm::NextPaymentStop(QWidget* from) const { return payment_.NextStop(from); }

bool ReceiptForm::MoveOnInPaymentAtEnter(QObject* watched, QEvent* event) {
  return payment_.MoveOnAtEnter(watched, event);
}

void ReceiptForm::LeaveFieldBeforeSave() {
  QWidget* focus = QApplication::focusWidget();
  if (!InPayment(focus)) {
    // Not LeaveFieldForCommand: the keyboard going back to the list would ask the save
    // question again from inside the save.
    UI().SendTab();
    return;
  }
  // Moving on with TabFocusReason runs the leave-field rules of the box being left. When the
  // payment has no stop to go to, the focus stays where it is.
  if (QWidget* next = NextPaymentStop(focus)) next->setFocus(Qt::TabFocusReason);
}

void ReceiptForm::BackToPayment() {
  QWidget* to = lastInPayment_;
  // lastInPayment_ is a QPointer, so it reads null once its widget is destroyed. That null, a
  // widget no longer in the payment, or one that no longer takes Tab each fall back to the first
  // payment stop after the form itself.
  if (!to || !InPayment(to) || !TakesTab(to)) to = NextPaymentStop(this);
  if (to) to->setFocus(Qt::OtherFocusReason);
}

}  // namespace tw
