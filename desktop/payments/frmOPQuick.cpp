// The rapid receipts screen: the search, the citation with its charge ticks and totals, the
// payment entry and its posting.
#include "desktop/payments/frmOPQuick.h"

#include <memory>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Money.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/payments/CitationLookup.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {

namespace {

// Each charge tick carries one of these as its Tag, in row order; Charge finds a box by its tag,
// so Ticks, LoadRapidCitation and the toggle handler must use these same strings.
const char* const kTags[] = {"EARLY", "SET", "COURT", "ADMIN"};

// A typed book, number or docket; one no Long column holds (-1) finds nothing.
int32_t NumberIn(const QString& text) { return num::TypedLong(S(text)).value_or(-1); }
// A shown charge or balance as stored ten-thousandths; a sum of charges may pass 32 bits.
int64_t MoneyIn(const QString& text) { return num::Whole<int64_t>(Val(Variant(S(text))) * money::kUnit); }

// A null or empty column gives no date, so ProposeRapidTicks receives nothing rather than a zero
// date.
std::optional<double> DateIn(ado::Recordset& rs, const char* column) {
  const Variant& value = rs.Fields(column).Value();
  if (value.isNull() || value.isEmpty()) return std::nullopt;
  return value.toDate();
}

}  // namespace

// Every widget exists from construction on, so Form_Load and SetupModeData can set labels and
// texts on them.
frmOPQuick::frmOPQuick() { BuildControls(); }

frmOPQuick::~frmOPQuick() = default;

// The configured word for a term; Form_Load uses it for labels and LoadRapidCitation for its
// messages.
QString frmOPQuick::Term(int32_t term) const { return LookupVernacular(term); }

// Builds the lookup, the citation list, the citation frame with its four charge ticks and totals,
// and the payment panel. It then wires search, clear and the list, and hides everything but the
// lookup until SetRapidViewState shows it.
void frmOPQuick::BuildControls() {
  setObjectName(QStringLiteral("frmOPQuick"));
  auto* outer = new QVBoxLayout(this);
  auto label = &MakeLabel;
  auto box = [this](QWidget* parent, const char* name, int maxLength, bool readOnly = false) {
    return MakeBox(parent, this, name, maxLength, readOnly);
  };
  // Label and box pairs, three to a row.
  auto place = [](QGridLayout* grid, std::initializer_list<std::pair<QWidget*, QWidget*>> cells, int columns = 3) {
    int cell = 0;
    for (const auto& [lbl, field] : cells) {
      grid->addWidget(lbl, cell / columns, (cell % columns) * 2);
      grid->addWidget(field, cell / columns, (cell % columns) * 2 + 1);
      ++cell;
    }
  };

  fraLookup = MakeFrame(this, "fraLookup", QStringLiteral("Lookup"));
  auto* find = new QGridLayout(fraLookup);
  cOwner = box(fraLookup, "cOwner", 30);
  lTag = label(fraLookup, "lTag", QStringLiteral("Plate:"));
  cTag = box(fraLookup, "cTag", 15);
  nBook = box(fraLookup, "nBook", 10);
  nSeq = box(fraLookup, "nSeq", 10);
  place(find, {{label(fraLookup, "lName", QStringLiteral("Name:")), cOwner},
               {lTag, cTag},
               {label(fraLookup, "lBook", QStringLiteral("Book:")), nBook},
               {label(fraLookup, "lSeq", QStringLiteral("Seq#:")), nSeq}},
        4);
  btnSearch = MakeButton(fraLookup, "btnSearch", SearchCaption());
  SetUpSearchButton(*btnSearch);
  btnClear = MakeButton(fraLookup, "btnClear", QStringLiteral("C&lear"));
  // With four pairs to a row, the fourth pair (cell 3) takes row 0, columns 6 and 7, so the
  // buttons go to columns 8 and 9.
  find->addWidget(btnSearch, 0, 8);
  find->addWidget(btnClear, 0, 9);
  outer->addWidget(fraLookup);

  lvCitations = MakeCitationList(this, this);
  outer->addWidget(lvCitations, 1);

  fraCitation = MakeFrame(this, "fraCitation", QStringLiteral("Citation"));
  auto* cit = new QGridLayout(fraCitation);
  // The citation boxes are read-only: they show what was read, and Amounts later reads the charges
  // back from their text.
  nPayBook = box(fraCitation, "nPayBook", 0, true);
  nPaySeq = box(fraCitation, "nPaySeq", 0, true);
  dTicketDate = box(fraCitation, "dTicketDate", 0, true);
  cStatus = box(fraCitation, "cStatus", 0, true);
  cOrdinance = box(fraCitation, "cOrdinance", 0, true);
  lOrdinance = label(fraCitation, "lOrdinance", QStringLiteral("Citation:"));
  place(cit, {{label(fraCitation, "lPmtBook", QStringLiteral("Book:")), nPayBook},
              {label(fraCitation, "lPmtSeq", QStringLiteral("Seq#:")), nPaySeq},
              {label(fraCitation, "lTicketDate", QStringLiteral("Date:")), dTicketDate},
              {label(fraCitation, "lStatus", QStringLiteral("Status:")), cStatus},
              {lOrdinance, cOrdinance}});
  lEarlyAmt = label(fraCitation, "lEarlyAmt", QStringLiteral("Early Fine:"));
  lSetAmt = label(fraCitation, "lSetAmt", QStringLiteral("Set Fine:"));
  lCourtAmt = label(fraCitation, "lCourtAmt", QStringLiteral("Court Fee:"));
  lAdminFee = label(fraCitation, "lAdminFee", QStringLiteral("Admin Fee:"));
  mEarlyAmount = box(fraCitation, "mEarlyAmount", 0, true);
  mSetAmount = box(fraCitation, "mSetAmount", 0, true);
  mCourtAmount = box(fraCitation, "mCourtAmount", 0, true);
  mAdminFee = box(fraCitation, "mAdminFee", 0, true);
  QLabel* chargeLabels[] = {lEarlyAmt, lSetAmt, lCourtAmt, lAdminFee};
  QLineEdit* chargeBoxes[] = {mEarlyAmount, mSetAmount, mCourtAmount, mAdminFee};
  // Each charge sits in row 2 + i, with label, tick and amount in columns 0 to 2, so EARLY takes
  // row 2 and ADMIN row 5; the totals in columns 3 and 4 share rows 2 to 4.
  for (int i = 0; i < 4; ++i) {
    chkAmt[i] = new QCheckBox(fraCitation);
    chkAmt[i]->setObjectName(QStringLiteral("chkAmt_%1").arg(i));
    chkAmt[i]->setProperty("Tag", QString::fromLatin1(kTags[i]));
    chkAmt[i]->installEventFilter(this);
    cit->addWidget(chargeLabels[i], 2 + i, 0);
    cit->addWidget(chkAmt[i], 2 + i, 1);
    cit->addWidget(chargeBoxes[i], 2 + i, 2);
    const QString tag = QString::fromLatin1(kTags[i]);
    // Turning off a rival box that was ticked emits toggled again, so this handler runs once more
    // for that box's tag before the outer call's CalcTotals.
    connect(chkAmt[i], &QCheckBox::toggled, this, [this, tag](bool ticked) {
      // The rival fine goes off first, then the totals follow the boxes.
      payments::RapidTicks ticks = Ticks();
      payments::Tick(ticks, S(tag), ticked);
      if (!ticks.early) Charge("EARLY")->setChecked(false);
      if (!ticks.set) Charge("SET")->setChecked(false);
      CalcTotals();
    });
  }
  mTotalAmount = box(fraCitation, "mTotalAmount", 0, true);
  mPriorPaid = box(fraCitation, "mPriorPaid", 0, true);
  mBalanceDue = box(fraCitation, "mBalanceDue", 0, true);
  cit->addWidget(label(fraCitation, "lTotalAmt", QStringLiteral("Total Due:")), 2, 3);
  cit->addWidget(mTotalAmount, 2, 4);
  cit->addWidget(label(fraCitation, "lPriorPaid", QStringLiteral("Prior Paid:")), 3, 3);
  cit->addWidget(mPriorPaid, 3, 4);
  cit->addWidget(label(fraCitation, "lBalanceDue", QStringLiteral("Balance Due:")), 4, 3);
  cit->addWidget(mBalanceDue, 4, 4);
  outer->addWidget(fraCitation);

  BuildPaymentPanel();
  outer->addWidget(fraPayment);
  outer->addStretch(0);

  // A search first settles an unsaved payment; when the question stops it, the search does not
  // run.
  connect(btnSearch, &QPushButton::clicked, this, [this] {
    if (QuerySaveRapidPayment()) SearchRapidCitations();
  });
  // Clearing the criteria also disables Find and the button, through their textChanged connections
  // to EnableRapidSearch.
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (!QuerySaveRapidPayment()) return;
    for (QLineEdit* edit : {nBook, nSeq, cOwner, cTag}) edit->clear();
    lvCitations->clear();
    SetRapidViewState(0);
  });
  connect(lvCitations, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedCitation(); });
  for (QLineEdit* edit : {nBook, nSeq, cOwner, cTag})
    connect(edit, &QLineEdit::textChanged, this, [this] { EnableRapidSearch(); });
  lvCitations->hide();
  fraCitation->hide();
  fraPayment->hide();
  // What a clerk enters for a payment: the charges ticked and the payment panel.
  SetPayment({fraPayment, chkAmt[0], chkAmt[1], chkAmt[2], chkAmt[3]}, [this] { return modified_; });
}

// Captions come from the configured terms, so labels and messages use the same words.
void frmOPQuick::Form_Load() {
  SetCitationListHeaders(*lvCitations);
  lCourtAmt->setText(Term(eVenCourtFee) + QStringLiteral(":"));
  lSetAmt->setText(Term(eVenEstabFine) + QStringLiteral(":"));
  lTag->setText(Term(eVenPlate) + QStringLiteral(":"));
  lAdminFee->setText(Term(eVenAdminFee) + QStringLiteral(":"));
  lEarlyAmt->setText(Term(eVenEarlyFine) + QStringLiteral(":"));
  lOrdinance->setText(Term(eVenCitation) + QStringLiteral(":"));
  SetPaymentCaptions();
  generics_.AddControls(this);
}

// An array passes a book (element 0) and a number (element 1) into the criteria. When the book box
// does not read as 0, the search runs at once, after any unsaved payment is settled.
void frmOPQuick::SetupModeData(const Variant& data) {
  if (data.isArray()) {
    nBook->setText(Q(data.at(0).toText()));
    nSeq->setText(Q(data.at(1).toText()));
  }
  loading_ = true;
  KeepEarlyDays();
  SetRapidViewState(0);
  EnableRapidSearch();
  // The print tick is set on at each entry to the mode, under loading_, so the entry does not
  // count as a change.
  chkReceipt->setChecked(true);
  loading_ = false;
  if (NumberIn(nBook->text()) != 0 && QuerySaveRapidPayment()) SearchRapidCitations();
}

// State 1 shows the list; state 2 shows the list, the citation and the payment panel; state 0
// hides all three.
void frmOPQuick::SetRapidViewState(int32_t state) {
  lvCitations->setVisible(state >= 1);
  fraCitation->setVisible(state == 2);
  fraPayment->setVisible(state == 2);
  viewState_ = state;
  Form_Resize();
}

// A search needs a book or number that does not read as 0, or a name, or a plate.
void frmOPQuick::EnableRapidSearch() {
  const bool possible = NumberIn(nBook->text()) != 0 || NumberIn(nSeq->text()) != 0 || !cOwner->text().isEmpty() ||
                        !cTag->text().isEmpty();
  SetMenuState(QStringLiteral("Find"), possible);
  btnSearch->setEnabled(possible);
}

// Sets state 1 first, so any shown citation and payment are hidden while the list is read.
void frmOPQuick::LoadCitationList() {
  SetRapidViewState(1);
  results_ = FindCitations(NumberIn(nBook->text()), NumberIn(nSeq->text()), cOwner->text(), cTag->text(), {});
  if (!results_) {
    // Nothing of an earlier search stays listed under these criteria.
    ShowCitationsNotRead(*lvCitations);
    return;
  }
  ShowCitationResult(*lvCitations, *results_);
  Form_Resize();
}

void frmOPQuick::SearchRapidCitations() {
  LoadCitationList();
  // A search that was not read found nothing: its list says so, no box says none matches.
  if (results_ && lvCitations->topLevelItemCount() == 0) SayNoCitations();
}

// Book and number come from columns 0 and 1. results_ is needed because LoadRapidCitation filters
// it to that citation.
void frmOPQuick::OpenSelectedCitation() {
  QTreeWidgetItem* item = lvCitations->currentItem();
  if (!item || !results_ || !QuerySaveRapidPayment()) return;
  LoadRapidCitation(NumberIn(item->text(0)), NumberIn(item->text(1)));
  lvCitations->scrollToItem(item);
}

// Reads the day settings, narrows the last search to the one citation, checks that it may take a
// payment, and reads its details. It then fills the citation and payer, proposes the ticks and
// shows state 2. Each refusal returns before anything is shown.
void frmOPQuick::LoadRapidCitation(int32_t book, int32_t number) {
  if (!results_) return;
  // A citation whose reads were stopped (or failed: the broker has said why) is not shown in
  // part: no citation stays shown, and nothing can be posted until it is opened again.
  auto notRead = [this] {
    detail_.reset();
    modified_ = false;
    SetMenuState(QStringLiteral("Save"), false);
    SetRapidViewState(1);
  };
  // The day settings are read first; a failed read returns through notRead.
  auto days = GetBroker().Request(bkrConfig_ConfigID, {Variant(eCfgDays), Variant("")}).as<ado::Recordset>();
  if (!days) return notRead();
  int32_t earlyDays = 0, dueDays = 0;
  {
    // Walks the day settings: the eDaysEarly element sets earlyDays and the element numbered 10
    // sets dueDays; either one not found stays 0.
    for (; !days->Eof(); days->MoveNext()) {
      const int32_t element = num::Long(Val(days->Fields("ElementID").Value()));
      const int32_t value = num::Long(Val(days->Fields("ElementLong").Value()));
      if (element == eDaysEarly) earlyDays = value;
      if (element == 10) dueDays = value;
    }
    days->Close();
  }
  // The filter stays on results_ afterwards; Eof here means the citation is not in the last
  // search.
  results_->setFilter("Book = " + std::to_string(book) + " and Citation = " + std::to_string(number));
  const QString citation = Term(eVenCitation);
  if (results_->Eof()) {
    UI().MsgBox(QStringLiteral("Unable to retrieve ") + citation, vbOKOnly, QStringLiteral("Details Entry"));
    return;
  }
  ado::Recordset& rs = *results_;
  const int32_t status = num::Long(Val(rs.Fields("Status").Value()));
  // Refused statuses, a cashier's Cancel on a citation passed to court, and archived citations all
  // return before any field is filled.
  if (payments::RapidStatusRefused(status)) {
    UI().MsgBox(QStringLiteral("Unable to apply payments to ") + citation + QStringLiteral(" in this status"), vbOKOnly,
                QString());
    return;
  }
  if (status == eTicketCourtConvictionRequested &&
      UI().MsgBox(QStringLiteral("This ") + citation + QStringLiteral(" has been passed to ") + Term(eVenCourt) +
                      QStringLiteral("\r\nContinue to receive payment?"),
                  vbOKCancel | vbQuestion, QStringLiteral("Warning")) == vbCancel)
    return;
  if (Val(rs.Fields("archived").Value()) != 0) {
    UI().MsgBox(QStringLiteral("Unable to apply payments to archived ") + citation, vbOKOnly, QString());
    return;
  }
  // The allocation groups and the unique id are kept in members, because SavePayment builds the
  // posting from them rather than from the boxes.
  courtAllocGroup_ = S(Text(rs, "CourtAllocGroup"));
  fineAllocGroup_ = S(Text(rs, "FineAllocGroup"));
  citationUnique_ = num::Long(Val(rs.Fields("UniqueID").Value()));
  detail_ = GetBroker().Request(bkrDetail_CitationUnique, {Variant(citationUnique_)}).as<ado::Recordset>();
  if (!detail_) return notRead();
  // shown_ keeps what the screen was built from, and SavePayment passes it into payment.shown for
  // the posting.
  shown_ = payments::ReadAsShown(rs, *detail_);

  loading_ = true;
  nPayBook->setText(Text(rs, "Book"));
  nPaySeq->setText(Text(rs, "Citation"));
  cStatus->setText(Text(rs, "StatusDescr"));
  cOrdinance->setText(Text(rs, "Descr"));
  dTicketDate->setText(Q(FormatDate(rs.Fields("CitDate").Value())).trimmed());
  SetRapidViewState(2);
  // The set fine is shown less AdjustTotal: a set fine of 5000 with adjustments of 1000 gives 4000
  // before formatting. A null set fine shows an empty box.
  const Variant& set = rs.Fields("SetFineAmt").Value();
  mSetAmount->setText(set.isNull() || set.isEmpty()
                          ? QString()
                          : Q(FormatMoney(Variant(num::Long(Val(set) - Val(rs.Fields("AdjustTotal").Value()))))));
  mEarlyAmount->setText(Q(FormatMoney(rs.Fields("EarlyFineAmt").Value())));
  mCourtAmount->setText(Q(FormatMoney(rs.Fields("CourtAmt").Value())));
  mAdminFee->setText(Q(FormatMoney(rs.Fields("AdminFee").Value())));
  mPriorPaid->setText(Q(FormatMoney(Variant(num::Long(Val(rs.Fields("PaymentTotal").Value()))))));
  const PayerBoxes payer{cFName, cMName, cLName, cAddr1, cAddr2, cCity, cState, cPostal, tPhone, tFax, aEmail};
  LoadOwnerAsPayer(rs, *detail_, payer);
  dReceiptDate->setText(Q(FormatDate(Variant::Date(Globals().PaymentDate))).trimmed());
  LoadRapidCombo(0);
  cboTender_Click();
  for (QLineEdit* edit : {mTender, cCheckNo, dCheckDate, nCCard, nCCExpire, nCCCode}) edit->clear();
  sRemarks->clear();
  // Totals are computed for the ticks as they stand, then again after the proposed ticks are set.
  // That last call covers the case where no tick changed, since no toggled signal is then emitted.
  CalcTotals();
  const payments::RapidTicks ticks = payments::ProposeRapidTicks(
      DateIn(rs, "CitDate"), DateIn(rs, "LatePayDate"), status, Globals().PaymentDate, earlyDays, dueDays);
  Charge("EARLY")->setChecked(ticks.early);
  Charge("SET")->setChecked(ticks.set);
  Charge("COURT")->setChecked(ticks.court);
  Charge("ADMIN")->setChecked(ticks.admin);
  CalcTotals();
  // Cleared only after every fill and tick, so loading a citation never counts as an unsaved
  // payment.
  modified_ = false;
  loading_ = false;
  Form_Resize();
  cboTender->setFocus();
}

// Returns nullptr for an unknown tag; every tag used in this file is one of kTags, each set on a
// box in BuildControls.
QCheckBox* frmOPQuick::Charge(const char* tag) const {
  for (QCheckBox* box : chkAmt)
    if (box->property("Tag").toString() == QLatin1String(tag)) return box;
  return nullptr;
}

// Order early, set, court, admin, as in RapidTicks.
payments::RapidTicks frmOPQuick::Ticks() const {
  return {Charge("EARLY")->isChecked(), Charge("SET")->isChecked(), Charge("COURT")->isChecked(),
          Charge("ADMIN")->isChecked()};
}

// Amounts are read back from the shown text, so totals and posting follow what the cashier sees.
payments::RapidAmounts frmOPQuick::Amounts() const {
  return {MoneyIn(mEarlyAmount->text()), MoneyIn(mSetAmount->text()), MoneyIn(mCourtAmount->text()),
          MoneyIn(mAdminFee->text()), MoneyIn(mPriorPaid->text())};
}

// Totals come back in ten-thousandths: a total_ of 125000 is shown as FormatFixed(12.5).
void frmOPQuick::CalcTotals() {
  const payments::RapidTotals totals = payments::TotalsOf(Ticks(), Amounts());
  total_ = totals.total;
  balance_ = totals.balance;
  mTotalAmount->setText(Q(FormatFixed(static_cast<double>(total_) / 10000)));
  mBalanceDue->setText(Q(FormatFixed(static_cast<double>(balance_) / 10000)));
}

// Used after a posting failure that reports the citation changed: the entry is dropped, the list
// is read again (state 1) and the citation's row selected.
void frmOPQuick::ShowChangedCitation(int32_t book, int32_t number) {
  modified_ = false;
  SetMenuState(QStringLiteral("Save"), false);
  loading_ = true;
  LoadCitationList();
  SelectCitation(book, number);
  lvCitations->setFocus();
}

// Matches both book and number; the first match becomes current and is scrolled into view.
void frmOPQuick::SelectCitation(int32_t book, int32_t number) {
  for (int i = 0; i < lvCitations->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvCitations->topLevelItem(i);
    if (NumberIn(item->text(0)) == book && NumberIn(item->text(1)) == number) {
      lvCitations->setCurrentItem(item);
      lvCitations->scrollToItem(item);
      return;
    }
  }
}

void frmOPQuick::LoadRapidCombo(int32_t value) { FillTenderCombo(*cboTender, value); }

bool frmOPQuick::SavePayment() {
  // A payment posted is no longer on the screen: the citation's list shows it paid. Nothing is
  // posted again from what the screen showed before it (the citation has changed since, by
  // this very posting).
  if (viewState_ != 2 && !modified_) return false;
  LeaveFieldBeforeSave();
  if (!EntryAccepted()) return false;
  const std::optional<int32_t> tender = TenderAmount();
  if (!tender) return false;
  const double paymentDate = Globals().PaymentDate;
  payments::RapidPayment payment;
  payment.citationUnique = citationUnique_;
  payment.shown = shown_;
  payment.book = NumberIn(nPayBook->text());
  payment.number = NumberIn(nPaySeq->text());
  payment.fineAllocGroup = fineAllocGroup_;
  payment.courtAllocGroup = courtAllocGroup_;
  payment.ticks = Ticks();
  payment.amounts = Amounts();
  // The balance is read from the shown Balance Due box, which CalcTotals keeps current.
  payment.balance = MoneyIn(mBalanceDue->text());
  payment.tender = tender_;
  payment.tenderAmount = *tender;
  payment.receiptDate = ParseDate(S(dReceiptDate->text().trimmed())).value_or(paymentDate);
  payment.paymentDate = paymentDate;
  payment.checkNo = S(cCheckNo->text());
  payment.checkDate = ParseDate(S(dCheckDate->text().trimmed()));
  payment.card = S(nCCard->text());
  payment.cardExpiry = NumberIn(nCCExpire->text());
  payment.payer = PayerOfPanel();
  payment.remarks = S(sRemarks->toPlainText());
  // The overpayment question has Cancel as its default button, so Enter alone does not apply an
  // overpayment.
  if (payments::Overpays(payment) &&
      UI().MsgBox(QStringLiteral("Tender amount exceeds balance due.\r\nDo you wish to apply this payment?"),
                  vbOKCancel | vbQuestion | vbDefaultButton2, QStringLiteral("Overpayment")) == vbCancel)
    return false;
  if (!detail_) return false;
  if (const std::optional<payments::PostingFailure> failure =
          payments::PostRapidPayment(GetBroker(), detail_, payment)) {
    UI().MsgBox(Q(failure->description), vbOKOnly, QStringLiteral("While Saving..."));
    // The failure's message is shown first; only a failure that marks the citation changed relists
    // it.
    if (failure->citationChanged) ShowChangedCitation(payment.book, payment.number);
    return false;
  }
  // posted_ takes the payment just posted, before the receipt is printed.
  posted_ = payment;
  if (chkReceipt->isChecked()) PrintRapidReceipt(*this);
  modified_ = false;
  SetMenuState(QStringLiteral("Save"), false);
  // The payment is stored: a wait for another program in every step that follows ends in
  // words that say so and what the step left undone, with Retry for that step alone, never
  // "nothing was saved".
  const std::string paid = "the payment on citation " + std::to_string(payment.book) + "/" +
                           std::to_string(payment.number) + " is saved";
  // Only a payment that covers the balance looks at the docket: a balance of 50000 goes on with a
  // tender of 60000, and is skipped with 40000.
  if (payment.balance <= payment.tenderAmount) {
    std::shared_ptr<ObjVal> line;
    {
      const ado::StoredBeforeWait stored(paid + ", but its docket was not looked at",
                                         "Retry looks at its docket now; Cancel leaves the docket as it is.",
                                         "Court Scheduled");
      // The request with 0 reads the docket; the one with 1, made only after the cashier agrees,
      // is the step its wait message calls deleting from the docket.
      line = GetBroker().Request(bkrDocket_VoidDetail, {Variant(citationUnique_), Variant(0)}).as<ObjVal>();
    }
    const QString docket = line ? Q(line->DefaultValue().toText()) : QString();
    if (NumberIn(docket) != 0 &&
        UI().MsgBox(QStringLiteral("Delete citation from docket #") + docket, vbOKCancel | vbQuestion,
                    QStringLiteral("Court Scheduled")) == vbOK) {
      const std::string onDocket = S(docket);
      const ado::StoredBeforeWait stored(
          paid + ", but the citation is still on docket #" + onDocket,
          "Retry deletes it from docket #" + onDocket + " now; Cancel leaves it on the docket.", "Court Scheduled");
      GetBroker().Request(bkrDocket_VoidDetail, {Variant(citationUnique_), Variant(1)});
    }
  }
  // loading_ is set while the list is read again, so the relisting does not count as a change.
  loading_ = true;
  {
    const ado::StoredBeforeWait stored(paid + ", but the list of citations was not read again",
                                       "Retry reads it now; Cancel leaves it unread.", "Receipts Rapid Entry");
    LoadCitationList();
  }
  // The list stands on the citation just paid, not on its first row.
  SelectCitation(payment.book, payment.number);
  // False even after a posting, so an action that asked through QuerySaveRapidPayment does not go
  // on.
  return false;
}

bool frmOPQuick::QuerySaveRapidPayment() {
  // Yes posts (or shows the entry's problems) and the action that asked does not go on.
  if (modified_ && !AskSaveChanges(
                       QStringLiteral("Detail"), [this] { return SavePayment(); }, [this] { modified_ = false; },
                       [this] { BackToPayment(); }))
    return false;
  // Going on disables every record command, New included; LoadCitationList and DataChange enable
  // again the ones that follow.
  for (const char* command : {"New", "Edit", "Open", "Save", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

// Leaving the mode settles an unsaved payment first; only then are the search and the detail
// recordsets closed.
bool frmOPQuick::QueryChangeMode() {
  if (!QuerySaveRapidPayment()) return false;
  CloseQuietly(results_);
  CloseQuietly(detail_);
  return true;
}

// Only Open, Save and Find act on this screen; other commands do nothing.
void frmOPQuick::NotifyMenu(const QString& command) {
  if (command == QLatin1String("Open")) {
    OpenSelectedCitation();
  } else if (command == QLatin1String("Save")) {
    SavePayment();
  } else if (command == QLatin1String("Find")) {
    SearchRapidCitations();
  }
}

void frmOPQuick::DataChange(QWidget* changed) {
  // Search boxes never mark a payment modified, and changes under loading_ are ignored.
  for (QWidget* search : {static_cast<QWidget*>(nBook), static_cast<QWidget*>(nSeq), static_cast<QWidget*>(cTag),
                          static_cast<QWidget*>(cOwner)})
    if (changed == search) return;
  if (loading_) return;
  modified_ = true;
  SetMenuState(QStringLiteral("Save"), true);
}

void frmOPQuick::Form_Resize() {
  if (layout()) layout()->activate();
}

bool frmOPQuick::eventFilter(QObject* watched, QEvent* event) {
  if (MoveOnInPaymentAtEnter(watched, event)) return true;
  // The payment panel's Enter handling goes first, then Enter on the list, which opens the current
  // citation.
  if (OpenOrMoveOnAtEnter(watched, event, lvCitations, [this] { OpenSelectedCitation(); })) return true;
  // Focus moving to the list while a payment is shown settles it and returns to state 1; if the
  // question stops it, the citation stays shown.
  if (event->type() == QEvent::FocusIn && watched == lvCitations && fraPayment->isVisible()) {
    if (QuerySaveRapidPayment()) SetRapidViewState(1);
  }
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
