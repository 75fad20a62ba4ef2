// The transaction wizard: its steps, their checks, the linked adjustment boxes, the summary
// and the posting.
#include "desktop/payments/frmDetail.h"

#include <optional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Money.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/payments/CitationLookup.h"
#include "desktop/payments/TransactionPosting.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/clsGenerics.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// Step number of the summary page, a key of panels_ like the other step numbers; ShowStep on it
// works out the figures, and Display opens straight on it when it is given a transaction
// reference.
constexpr int kSummary = 10;
// Step value that ends the wizard: ShowStep hides the dialog and accepts it. reject and closeEvent
// set it too, so that ContinueStep's default case stops any run of steps.
constexpr int kClosed = 99;
// The page of debit tenders. It takes an amount only, because its date box is hidden when the
// controls are built.
constexpr int kDebitStep = 6;
// Configuration list read in LoadCitationPayment for the early and due day counts; it is also
// handed to num::Setting with each element's id.
constexpr int32_t kCfgDays = 103;
constexpr int kRemarksMax = 2000;    // the longest remark a transaction takes
constexpr int32_t kPayerWidth = 30;  // the payer's name, address and city columns

// Number value of a typed text, for fields that are numbers but not money: the card number's
// nonzero test and the card expiry, which is truncated to a whole number.
double NumericValue(const QString& text) { return Val(Variant(S(text))); }
// A typed amount in ten-thousandths; nothing when no money column holds it.
std::optional<int32_t> AmountIn(const QLineEdit* box) { return money::TryFromTyped(S(box->text())); }
// A typed amount that its step has accepted (or that the summary reads), raising Overflow
// when it does not fit.
int32_t MoneyIn(const QLineEdit* box) { return money::FromTyped(S(box->text())); }
// Formats an amount held in ten-thousandths of a unit, as every amount in this file is held.
QString Money(int32_t amount) { return Q(FormatMoney(Variant(amount))); }
// A date serial as the receipt and cheque date boxes show it, trimmed of padding.
QString TrimmedDate(double serial) { return Q(FormatDate(Variant::Date(serial))).trimmed(); }

// Turns a broker answer into its recordset.
std::shared_ptr<ado::Recordset> RecordsetOf(const Variant& answer) {
  auto rs = answer.as<ado::Recordset>();
  // A request that failed has told why in its own box: raised in its words.
  if (!rs) RaiseRequestFailure(kRequestAnsweredNothing);
  return rs;
}

// The message for a caught exception: the description of the program's own Error, or what() for
// any other std::exception.
std::string DescriptionOf(const std::exception& error) {
  if (auto* own = dynamic_cast<const Error*>(&error)) return own->description();
  return error.what();
}

}  // namespace

// Controls are built before FormLoad, which fills the combos and renames labels that it finds by
// their object names.
frmDetail::frmDetail(QWidget* parent) : QDialog(parent), generics_(std::make_unique<clsGenerics>()) {
  setObjectName(QStringLiteral("frmDetail"));
  setWindowTitle(QStringLiteral("Transaction Detail"));
  setModal(true);
  BuildControls();
  FormLoad();
}

frmDetail::~frmDetail() = default;

// Each step is one page with a bold heading on grid row 0 across both columns. It is registered by
// step number, so Place, Box and ShowStep can find it, and it starts hidden and disabled until
// ShowStep makes it the current page. Place and Box call panels_.at(step), so the panel must exist
// before its controls are added.
QWidget* frmDetail::Panel(int step, const QString& heading) {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("picStep%1").arg(step));
  auto* grid = new QGridLayout(panel);
  auto* title = new QLabel(heading, panel);
  title->setObjectName(QStringLiteral("lHeading%1").arg(step));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  title->setFont(bold);
  grid->addWidget(title, 0, 0, 1, 2);
  panels_[step] = panel;
  headings_[step] = title;
  layout()->addWidget(panel);
  panel->hide();
  panel->setEnabled(false);
  return panel;
}

// Each control takes the next free grid row, with its label to the left. The label's buddy carries
// the access key to the control, and the event filter lets Enter move on from it.
void frmDetail::Place(int step, QWidget* control, const char* name, const char* label, const QString& caption) {
  QWidget* panel = panels_.at(step);
  auto* grid = static_cast<QGridLayout*>(panel->layout());
  const int row = grid->rowCount();
  auto* lbl = new QLabel(caption, panel);
  lbl->setObjectName(QString::fromLatin1(label));
  control->setObjectName(QString::fromLatin1(name));
  lbl->setBuddy(control);
  grid->addWidget(lbl, row, 0);
  grid->addWidget(control, row, 1);
  control->installEventFilter(this);
}

// A name beginning with "m" marks a money box, which is right-aligned. A maxLength of 0 leaves
// Qt's default length.
QLineEdit* frmDetail::Box(int step, const char* name, const char* label, const QString& caption, int maxLength,
                          bool readOnly) {
  auto* box = new QLineEdit(panels_.at(step));
  if (maxLength > 0) box->setMaxLength(maxLength);
  if (name[0] == 'm') box->setAlignment(Qt::AlignRight);
  box->setReadOnly(readOnly);
  Place(step, box, name, label, caption);
  return box;
}

void frmDetail::BuildControls() {
  // The dialog's vertical layout: Panel and the footer add to it through layout().
  new QVBoxLayout(this);
  auto combo = [this](int step, const char* name, const char* label, const QString& caption) {
    auto* list = new QComboBox(panels_.at(step));
    list->setMinimumContentsLength(24);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Place(step, list, name, label, caption);
    return list;
  };

  Panel(0, QStringLiteral("New Transaction"));
  cboTransType = combo(0, "cboTransType", "lTransType", QStringLiteral("Transaction:"));
  cboPhase = combo(0, "cboPhase", "lPhase", QStringLiteral("Phase:"));
  cboTender = combo(0, "cboTender", "lTender", QStringLiteral("Tender Type:"));
  dReceiptDate = Box(0, "dReceiptDate", "lReceiptDate", QStringLiteral("Receipt Date:"), 12);

  Panel(1, QStringLiteral("Check Payment"));
  cCheckNo = Box(1, "cCheckNo", "lCheckNo", QStringLiteral("Number:"), 8);
  mCheckAmount = Box(1, "mCheckAmount", "lCheckAmount", QStringLiteral("Amount:"), 8);
  dCheckDate = Box(1, "dCheckDate", "lCheckDate", QStringLiteral("Date:"), 12);

  Panel(2, QStringLiteral("Credit Card Payment"));
  nCCard = Box(2, "nCCard", "lCCard", QStringLiteral("Number:"), 25);
  nCCExpire = Box(2, "nCCExpire", "lCCExpire", QStringLiteral("Exp. mmdd:"), 4);
  nCCCode = Box(2, "nCCCode", "lCCCode", QStringLiteral("Secure #:"), 5);
  mCCAmount = Box(2, "mCCAmount", "lCCAmount", QStringLiteral("Amount:"), 8);

  Panel(3, QStringLiteral("Cash Payment"));
  mCashAmount = Box(3, "mCashAmount", "lCashAmount", QStringLiteral("Amount:"), 8);

  Panel(4, QStringLiteral("Adjustment"));
  mAdjustOriginal = Box(4, "mAdjustOriginal", "lAdjustOriginal", QStringLiteral("Original Fine:"), 8, true);
  mPriorAdjust = Box(4, "mPriorAdjust", "lPriorAdjust", QStringLiteral("Prior Adjust:"), 8, true);
  mAdjustAmount = Box(4, "mAdjustAmount", "lAdjustAmount", QStringLiteral("Adjust Amount:"), 8);
  mAdjustRevised = Box(4, "mAdjustRevised", "lAdjustRevised", QStringLiteral("Revised Fine:"), 8);

  // The pages a returned payment walks: the payer's prior payments, each with a tick box in column
  // 0, and the fee charged for the return.
  QWidget* voids = Panel(5, QStringLiteral("Choose Payment(s) to Reverse"));
  lvPayments = new QTreeWidget(voids);
  lvPayments->setObjectName(QStringLiteral("lvPayments"));
  lvPayments->setRootIsDecorated(false);
  lvPayments->setMinimumSize(360, 120);
  lvPayments->installEventFilter(this);
  static_cast<QGridLayout*>(voids->layout())->addWidget(lvPayments, 1, 0, 1, 2);
  // The fee box is placed after the list, because Place uses the grid's next row.
  mNSFFee = Box(5, "mNSFFee", "lNSFFee", QStringLiteral("NSF Amount:"), 8);

  Panel(kDebitStep, QStringLiteral("Transaction"));
  mOtherAmount = Box(kDebitStep, "mOtherAmount", "lOtherAmount", QStringLiteral("Amount:"), 8);
  dOtherDate = Box(kDebitStep, "dOtherDate", "lOtherDate", QStringLiteral("Date:"), 12);
  // A debit payment is dated by its receipt date alone.
  dOtherDate->hide();
  findChild<QLabel*>(QStringLiteral("lOtherDate"))->hide();

  // The payer page, filled from the citation's owner in LoadCitationPayment and sent to the
  // posting as the entry's Payer.
  Panel(8, QStringLiteral("Payer Information"));
  cFName = Box(8, "cFName", "lFName", QStringLiteral("First:"), kPayerWidth);
  cMName = Box(8, "cMName", "lMName", QStringLiteral("Middle:"), kPayerWidth);
  cLName = Box(8, "cLName", "lLName", QStringLiteral("Last:"), kPayerWidth);
  cAddr1 = Box(8, "cAddr1", "lAddr1", QStringLiteral("Addr 1:"), kPayerWidth);
  cAddr2 = Box(8, "cAddr2", "lAddr2", QStringLiteral("Addr 2:"), kPayerWidth);
  cCity = Box(8, "cCity", "lCity", QStringLiteral("City:"), kPayerWidth);
  cState = Box(8, "cState", "lState", QStringLiteral("State:"), 5);
  cPostal = Box(8, "cPostal", "lPostal", QStringLiteral("Zip:"), 10);
  tPhone = Box(8, "tPhone", "lPhone", QStringLiteral("Phone:"), 20);
  tFax = Box(8, "tFax", "lFax", QStringLiteral("Fax:"), 20);
  aEmail = Box(8, "aEmail", "lEmail", QStringLiteral("E-Mail:"), 50);

  // Remarks span the grid below the heading. Their Enter is handled in eventFilter, so that a
  // remark can take several lines.
  QWidget* remarks = Panel(9, QStringLiteral("Remarks"));
  sRemarks = new QPlainTextEdit(remarks);
  sRemarks->setObjectName(QStringLiteral("sRemarks"));
  clsGeneric::SetTypingMax(sRemarks, kRemarksMax);
  sRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sRemarks->installEventFilter(this);
  static_cast<QGridLayout*>(remarks->layout())->addWidget(sRemarks, 1, 0, 1, 2);

  // Read-only summary figures, written by ComputeTransactionSummary and cleared when the summary
  // cannot be worked out.
  Panel(kSummary, QStringLiteral("Transaction Summary"));
  mSummaryFine = Box(kSummary, "mSummaryFine", "lSummaryFine", QStringLiteral("Fine:"), 0, true);
  mSummaryCourt = Box(kSummary, "mSummaryCourt", "lSummaryCourt", QStringLiteral("Court:"), 0, true);
  mSummaryAdmin = Box(kSummary, "mSummaryAdmin", "lSummaryAdmin", QStringLiteral("Admin:"), 0, true);
  mSummaryTotal = Box(kSummary, "mSummaryTotal", "lSummaryTotal", QStringLiteral("Total:"), 0, true);
  mSummaryOther = Box(kSummary, "mSummaryOther", "lSummaryOther", QStringLiteral("Prior Payments:"), 0, true);
  mSummaryThis = Box(kSummary, "mSummaryThis", "lThisPayment", QStringLiteral("This Payment:"), 0, true);
  mSummaryAdjustments =
      Box(kSummary, "mSummaryAdjustments", "lSummaryAdjustments", QStringLiteral("Adjustments:"), 0, true);
  mSummaryBalance = Box(kSummary, "mSummaryBalance", "lSummaryBalance", QStringLiteral("Balance:"), 0, true);
  // Whether the summary's Continue prints a receipt; it counts only while the box is shown.
  chkReceipt = new QCheckBox(QStringLiteral("Print Receipt"), panels_.at(kSummary));
  chkReceipt->setObjectName(QStringLiteral("chkReceipt"));
  auto* summaryGrid = static_cast<QGridLayout*>(panels_.at(kSummary)->layout());
  summaryGrid->addWidget(chkReceipt, summaryGrid->rowCount(), 1);

  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("picFooter"));
  auto* buttons = new QHBoxLayout(footer);
  buttons->addStretch();
  // Continue comes before Cancel, on the screen and in the tab order: a run of Enters goes
  // forward page by page, each press of Continue on a page the clerk has seen, and never
  // reaches Cancel, whose question would post what was never shown.
  btnContinue = new QPushButton(QStringLiteral("Co&ntinue"), footer);
  btnContinue->setObjectName(QStringLiteral("btnContinue"));
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), footer);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Neither button is a default button, so Enter is left to the event filter's move to the next
  // control and never presses a button on its own.
  btnCancel->setAutoDefault(false);
  btnContinue->setAutoDefault(false);
  buttons->addWidget(btnContinue);
  buttons->addWidget(btnCancel);
  layout()->addWidget(footer);
  connect(btnContinue, &QPushButton::clicked, this, [this] { ContinueStep(); });
  // Its access key continues at once, as a click does, not after the button's pressed look.
  btnContinue->setShortcut(QKeySequence());
  // Alt+N does what the Continue button does, but only while that button is enabled.
  auto* continueKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), this);
  connect(continueKey, &QShortcut::activated, this, [this] {
    if (btnContinue->isEnabled()) ContinueStep();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  setMinimumWidth(460);
}

// Tender and transaction type are filled with nothing selected, and the receipt date starts at the
// session's payment date. The state and postal labels and the cheque page heading take the site's
// own words.
void frmDetail::FormLoad() {
  FillTransactionCombo(*cboTender, 0);
  FillTransactionCombo(*cboTransType, 0);
  dReceiptDate->setText(TrimmedDate(Globals().PaymentDate));
  generics_->AddControls(this);
  findChild<QLabel*>(QStringLiteral("lState"))->setText(LookupVernacular(eVenState) + QStringLiteral(":"));
  findChild<QLabel*>(QStringLiteral("lPostal"))->setText(LookupVernacular(eVenpostal) + QStringLiteral(":"));
  headings_.at(1)->setText(LookupVernacular(eVenCheck) + QStringLiteral(" Payment"));
}

// The list is chosen by which combo is given: 900 for tenders, 105 for phases, 104 for transaction
// types. Any other combo is left empty. A selectId of 0 leaves the index at -1, so the field that
// follows the combo becomes 0.
void frmDetail::FillTransactionCombo(QComboBox& combo, int32_t selectId) {
  {
    // The items come and go unseen: only the final selection is a change of the box.
    const QSignalBlocker quiet(combo);
    combo.clear();
    int32_t list = 0;
    if (&combo == cboTender) list = 900;
    if (&combo == cboPhase) list = 105;
    if (&combo == cboTransType) list = 104;
    if (list != 0) {
      auto rs = RecordsetOf(GetBroker().Request(bkrConfig_ConfigID, {Variant(list), Variant("")}));
      for (; !rs->Eof(); rs->MoveNext()) {
        const int32_t id = num::Long(Val(rs->Fields("ElementID").Value()));
        // Of the configured transaction types, only returned payment, adjustment and payment are
        // offered.
        if (list == 104 && id != eTransNSF && id != eTransAdjust && id != eTransPayment) continue;
        combo.addItem(ConfigItemText(*rs), QVariant(id));
      }
      rs->Close();
    }
    combo.setCurrentIndex(-1);
    if (selectId != 0) ComboFindItemData(combo, selectId);
  }
  // DataChange runs once, under loading_, so that transType_, phase_ or tender_ follows the new
  // selection without marking the transaction as modified. The caller's loading_ is restored
  // afterwards.
  const bool wasLoading = loading_;
  loading_ = true;
  DataChange(&combo);
  loading_ = wasLoading;
}

// Keeps the citation and its reference, reads the citation's Detail rows, and takes the as-shown
// snapshot that the posting later compares under lock. When the reference is nonzero it opens on
// the summary; otherwise it opens on the first step. A failure while loading is reported once and
// the dialog is never opened.
void frmDetail::Display(std::shared_ptr<ado::Recordset> citation, int32_t detailReference) {
  try {
    detailReference_ = detailReference;
    citation_ = std::move(citation);
    citationUnique_ = num::Long(Val(citation_->Fields("UniqueID").Value()));
    detail_ = RecordsetOf(GetBroker().Request(bkrDetail_CitationUnique, {Variant(citationUnique_)}));
    shown_ = payments::ReadAsShown(*citation_, *detail_);
    ShowStep(detailReference != 0 ? kSummary : 0);
  } catch (const std::exception& error) {
    if (!AlreadyTold(error)) UI().MsgBox(Q(DescriptionOf(error)), vbOKOnly, QString());
    return;
  }
  // Loading may already have closed the wizard, and then the dialog is not run. Both recordsets
  // are released when it ends.
  if (step_ != kClosed) UI().ExecDialog(*this);
  detail_.reset();
  citation_.reset();
}

// Only the page of `step` is shown and enabled. Each case then sets up its page and puts the focus
// where the clerk types next.
void frmDetail::ShowStep(int32_t step) {
  step_ = step;
  for (auto& [index, panel] : panels_) {
    const bool current = index == step;
    panel->setVisible(current);
    panel->setEnabled(current);
  }
  switch (step) {
    case 0:
      LoadCitationPayment();
      // Before the dialog is first shown, the tender combo is not visible yet, but it still takes
      // the focus. Once the dialog is up, a hidden combo (a returned payment) does not take it.
      if (cboTender->isVisible() || !isVisible()) cboTender->setFocus();
      break;
    case 1: mCheckAmount->setFocus(); break;
    case 2: mCCAmount->setFocus(); break;
    case 3: mCashAmount->setFocus(); break;
    case kDebitStep: mOtherAmount->setFocus(); break;
    // The original fine and the prior payments are shown. The amount is set to zero and then
    // emptied with loading_ raised, so that the emptying does not count as an edit.
    case 4:
      mAdjustOriginal->setText(Money(charges_.setFine));
      mPriorAdjust->setText(Money(history_.priorPaid));
      mAdjustAmount->setText(QStringLiteral("0"));
      {
        const bool wasLoading = loading_;
        loading_ = true;
        mAdjustAmount->clear();
        loading_ = wasLoading;
      }
      mAdjustRevised->setFocus();
      break;
    case 5: lvPayments->setFocus(); break;
    case 8: cFName->setFocus(); break;
    case 9: sRemarks->setFocus(); break;
    case kSummary: ShowTransactionSummary(); btnContinue->setFocus(); break;
    case kClosed: hide(); done(QDialog::Accepted); break;
    default: break;
  }
  adjustSize();
}

// Runs on every entry to step 0. loading_ is held raised, so that the combo fills and the payer
// fill do not mark the transaction as modified. Charges and payment history are read again from
// the citation and its rows, and the proposed phase follows from the citation date, the late pay
// date, the status and the early-day count.
void frmDetail::LoadCitationPayment() {
  loading_ = true;
  chkReceipt->setChecked(true);
  ado::Recordset& citation = *citation_;
  charges_ = payments::ReadCharges(citation);
  int32_t earlyDays = 0, dueDays = 0;
  {
    auto rs = RecordsetOf(GetBroker().Request(bkrConfig_ConfigID, {Variant(kCfgDays), Variant("")}));
    for (; !rs->Eof(); rs->MoveNext()) {
      // Only the two day counts the wizard works with are read: the list holds other
      // settings, whose values are none of its business.
      const int32_t id = num::Long(Val(rs->Fields("ElementID").Value()));
      if (id != eDaysEarly && id != eDaysDue) continue;
      const int16_t value = num::Setting<int16_t>(Val(rs->Fields("ElementLong").Value()), kCfgDays, id);
      (id == eDaysEarly ? earlyDays : dueDays) = value;
    }
    rs->Close();
  }
  FillTransactionCombo(*cboTransType, eTransPayment);
  const double citDate = citation.Fields("CitDate").Value().toDate();
  const int32_t status = num::Long(Val(citation.Fields("Status").Value()));
  FillTransactionCombo(*cboPhase, payments::ProposePhase(citDate, payments::LatePayDateOf(citation, dueDays), status,
                                                         Globals().PaymentDate, earlyDays));
  LoadOwnerAsPayer(citation, *detail_,
                   {cFName, cMName, cLName, cAddr1, cAddr2, cCity, cState, cPostal, tPhone, tFax, aEmail});

  lvPayments->clear();
  lvPayments->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Date"), QStringLiteral("Amount"),
                               QStringLiteral("Ref#"), QStringLiteral("Trans#")});
  // history_ holds the prior payments listed below and priorPaid, which DueFor and the adjustment
  // figures both use.
  history_ = payments::ReadHistory(*detail_);
  for (const payments::PriorPayment& payment : history_.payments) {
    // The tender's name is found through the tender combo's item data; a tender that is not in the
    // combo shows blank.
    const int index = cboTender->findData(QVariant(payment.tenderType));
    auto* item = new QTreeWidgetItem(lvPayments);
    item->setText(0, index >= 0 ? cboTender->itemText(index) : QString());
    item->setText(1, payment.date == 0 ? QString() : Q(FormatDate(Variant::Date(payment.date))));
    // Ten-thousandths are shown in whole units: 125000 becomes 12.5 before it is formatted.
    // ComputeTransactionSummary reads this text back as the voided amount.
    item->setText(2, Q(FormatFixed(payment.amount / 10000.0)));
    item->setText(3, Q(payment.reference));
    // The Trans# column is what SaveTransaction sends as the voided payments.
    item->setText(4, QString::number(payment.transNo));
    item->setCheckState(0, Qt::Unchecked);
  }
  AutoSizeColumns(*lvPayments);
  loading_ = false;
}

// The figures are worked out under loading_, because the summary refills some boxes and combos and
// those refills must not count as edits.
void frmDetail::ShowTransactionSummary() {
  // A summary that cannot be worked out says why, shows no figures and leaves nothing to
  // post; Loading ends on every path, so later edits still count.
  summaryFailure_.reset();
  loading_ = true;
  try {
    ComputeTransactionSummary();
  } catch (const std::exception& error) {
    summaryFailure_ = Q(DescriptionOf(error));
    for (QLineEdit* box : {mSummaryFine, mSummaryCourt, mSummaryAdmin, mSummaryTotal, mSummaryOther, mSummaryThis,
                           mSummaryAdjustments, mSummaryBalance})
      box->clear();
  }
  loading_ = false;
  // A request's failure has been told in its own box; the screen keeps it as the reason it
  // cannot go on.
  if (summaryFailure_ && !AlreadyTold(S(*summaryFailure_))) UI().MsgBox(*summaryFailure_, vbOKOnly, QString());
}

// Gathers what the wizard knows into the summary input and lets Summarize do the arithmetic on the
// Detail rows. When the summary is of an existing payment, that payment's tender and card or
// cheque fill the boxes. balance_ keeps the resulting balance for the posting.
void frmDetail::ComputeTransactionSummary() {
  payments::SummaryInput input;
  input.due = due_;
  input.detailReference = detailReference_;
  input.transType = transType_;
  input.entryAmount = entryAmount_;
  input.adjustAmount = adjustAmount_;
  input.nsfFee = MoneyIn(mNSFFee);
  for (QTreeWidgetItem* item : TickedPayments())
    input.voidedAmounts.push_back(money::FromTyped(S(item->text(2))));
  // For an adjustment the amount comes from its own box, not from entryAmount_, which the
  // revised-fine box also writes.
  if (transType_ == eTransAdjust) input.adjustAmount = MoneyIn(mAdjustAmount);
  const payments::Summary s = payments::Summarize(*detail_, input);
  if (s.viewedPayment) {
    entryAmount_ = s.thisPayment;
    ComboFindItemData(*cboTender, s.viewedTender);
    tender_ = s.viewedTender;
    if (s.viewedTender >= eTenderCC_Begin && s.viewedTender <= eTenderCC_End) nCCard->setText(Q(s.viewedCard));
    if (s.viewedTender >= eTenderCheck_Begin && s.viewedTender <= eTenderCheck_End) {
      cCheckNo->setText(Q(s.viewedCheckNo));
      dCheckDate->setText(s.viewedCheckDate ? TrimmedDate(*s.viewedCheckDate) : QString());
    }
  }
  QLabel* thisLabel = findChild<QLabel*>(QStringLiteral("lThisPayment"));
  if (transType_ == eTransAdjust) {
    chkReceipt->setChecked(false);
    chkReceipt->hide();
    mSummaryThis->hide();
    thisLabel->hide();
  } else {
    mSummaryThis->show();
    thisLabel->show();
  }
  // An existing transaction with no payment has nothing to put on a receipt, so the receipt option
  // is hidden.
  if (detailReference_ > 0 && entryAmount_ == 0) {
    chkReceipt->setChecked(false);
    chkReceipt->hide();
  }
  mSummaryFine->setText(Money(s.fine));
  mSummaryCourt->setText(Money(s.court));
  mSummaryAdmin->setText(Money(s.admin));
  mSummaryTotal->setText(Money(s.total));
  mSummaryOther->setText(Money(s.prior));
  mSummaryThis->setText(Money(s.thisPayment));
  mSummaryAdjustments->setText(Money(s.adjustments));
  mSummaryBalance->setText(Money(s.balance));
  balance_ = s.balance;
}

// The ticked rows, in list order.
std::vector<QTreeWidgetItem*> frmDetail::TickedPayments() const {
  std::vector<QTreeWidgetItem*> ticked;
  for (int i = 0; i < lvPayments->topLevelItemCount(); ++i)
    if (lvPayments->topLevelItem(i)->checkState(0) == Qt::Checked) ticked.push_back(lvPayments->topLevelItem(i));
  return ticked;
}

// Always answers false, so that ContinueStep can return a refusal in a single statement.
bool frmDetail::Refuse(const QString& message, QWidget* focus, const QString& title) {
  UI().MsgBox(message, vbOKOnly, title);
  if (focus) focus->setFocus();
  return false;
}

// Answers true when it has refused: the first box in the given order whose amount does not fit
// gets the overflow message and the focus.
bool frmDetail::RefuseUnfit(std::initializer_list<QLineEdit*> boxes) {
  for (QLineEdit* box : boxes)
    if (!AmountIn(box)) return !Refuse(Q(num::OverflowText()), box);
  return false;
}

// Answers true when the wizard moved on. The order of steps is: 0, then 5 for a returned payment,
// 4 for an adjustment, or the tender's page 1, 2, 3 or 6 for a payment; then payer 8 for payments,
// remarks 9, the summary, and closed.
bool frmDetail::ContinueStep() {
  switch (step_) {
    case 0: {
      if (transType_ == 0) return Refuse(QStringLiteral("Select Transaction Type"), cboTransType);
      // Due amounts are worked out before any branch, so every transaction type carries them into
      // the summary.
      due_ = payments::DueFor(phase_, charges_, history_.priorPaid);
      if (transType_ == eTransNSF) {
        ShowStep(5);
        return true;
      }
      if (transType_ == eTransAdjust) {
        ShowStep(4);
        return true;
      }
      // Phase, tender and receipt date are checked for payments only.
      if (phase_ == 0) return Refuse(QStringLiteral("Select Payment Phase"), cboPhase);
      if (tender_ == 0) return Refuse(QStringLiteral("Select Tender Type"), cboTender);
      const QString date = dReceiptDate->text().trimmed();
      if (date.isEmpty()) return Refuse(QStringLiteral("Specify Receipt Date"), dReceiptDate);
      const std::optional<double> receipt = ParseDate(S(date));
      if (!receipt) return Refuse(QStringLiteral("Receipt Date must be valid"), dReceiptDate);
      // Receipt dates before 1 January 2000 are refused. Only the date parts are compared for the
      // future check, so a receipt dated today passes whatever its time.
      if (*receipt < DateSerial(2000, 1, 1)) return Refuse(QStringLiteral("Receipt Date too old"), dReceiptDate);
      if (DateValue(*receipt) > DateValue(Globals().PaymentDate))
        return Refuse(QStringLiteral("Receipt Date in the future"), dReceiptDate);
      QLineEdit* amount = nullptr;
      int next = 0;
      // The tender's range picks the amount page and its box. A tender in none of the ranges stays
      // on step 0 without a message.
      if (tender_ >= eTenderCash_Begin && tender_ <= eTenderCash_End) next = 3, amount = mCashAmount;
      else if (tender_ >= eTenderCC_Begin && tender_ <= eTenderCC_End) next = 2, amount = mCCAmount;
      else if (tender_ >= eTenderCheck_Begin && tender_ <= eTenderCheck_End) next = 1, amount = mCheckAmount;
      else if (tender_ >= eTenderDebit_Begin && tender_ <= eTenderDebit_End) next = kDebitStep, amount = mOtherAmount;
      if (!amount) return false;
      ShowStep(next);
      // The box starts at the total due, selected, so that typing replaces it.
      amount->setText(Money(due_.total));
      amount->selectAll();
      return true;
    }
    case 1:
      if (RefuseUnfit({mCheckAmount})) return false;
      if (MoneyIn(mCheckAmount) == 0) return Refuse(QStringLiteral("Amount should be specified"), mCheckAmount);
      if (cCheckNo->text().trimmed().isEmpty())
        return Refuse(LookupVernacular(eVenCheck) + QStringLiteral(" Number should be specified"), cCheckNo);
      // A date is optional, but one given must be a date: it is stored and printed.
      if (!dCheckDate->text().trimmed().isEmpty() && !ParseDate(S(dCheckDate->text().trimmed())))
        return Refuse(QStringLiteral("Invalid Date"), dCheckDate);
      ShowStep(8);
      return true;
    case 2: {
      if (RefuseUnfit({mCCAmount})) return false;
      if (MoneyIn(mCCAmount) == 0) return Refuse(QStringLiteral("Amount should be specified"), mCCAmount);
      // The card number is judged by its numeric value, so a number of only zeros is refused like
      // an empty one.
      if (NumericValue(nCCard->text()) == 0)
        return Refuse(QStringLiteral("Credit Card Number should be specified"), nCCard);
      const std::string problem = payments::ExpiryProblem(S(nCCExpire->text()), Globals().PaymentDate);
      if (!problem.empty()) return Refuse(Q(problem), nCCExpire);
      ShowStep(8);
      return true;
    }
    case 3:
      if (RefuseUnfit({mCashAmount})) return false;
      if (MoneyIn(mCashAmount) == 0) return Refuse(QStringLiteral("Amount should be specified"), mCashAmount);
      ShowStep(8);
      return true;
    case kDebitStep:
      if (RefuseUnfit({mOtherAmount})) return false;
      if (MoneyIn(mOtherAmount) == 0) return Refuse(QStringLiteral("Amount should be specified"), mOtherAmount);
      ShowStep(8);
      return true;
    case 4:
      // Both adjustment boxes must fit. unfitAdjust_ names the box whose typed value left the
      // linked figure unfit.
      if (RefuseUnfit({mAdjustRevised, mAdjustAmount})) return false;
      if (unfitAdjust_) return Refuse(Q(num::OverflowText()), unfitAdjust_);
      ShowStep(9);
      return true;
    case 8:
      ShowStep(9);
      return true;
    case 5: {
      if (TickedPayments().empty())
        return Refuse(QStringLiteral("Choose one or more payments to void"), lvPayments,
                      QStringLiteral("NSF Transaction"));
      if (RefuseUnfit({mNSFFee})) return false;
      // A zero fee needs the clerk's OK; Cancel returns to the fee box.
      if (MoneyIn(mNSFFee) == 0 &&
          UI().MsgBox(QStringLiteral("No additional fee has been specified.Continue anyway?"), vbOKCancel,
                      QStringLiteral("NSF Transaction")) != vbOK) {
        mNSFFee->setFocus();
        return false;
      }
      ShowStep(9);
      return true;
    }
    case 9:
      ShowStep(kSummary);
      return true;
    case kSummary:
      // A second press while the first one's receipt prints (a key typed while its post waited
      // for another program comes in then): the transaction is posted, and the wizard closes
      // on the citation as posted.
      if (posted_) {
        ShowStep(kClosed);
        return true;
      }
      // A summary that could not be worked out blocks posting and repeats its reason.
      if (summaryFailure_) return Refuse(*summaryFailure_, nullptr);
      // With nothing modified, as when an existing transaction is only viewed, the wizard prints
      // or closes without posting.
      if (modified_ && !SaveTransaction()) return false;
      if (chkReceipt->isChecked() && !chkReceipt->isHidden()) PrintTransactionReceipt(*this);
      ShowStep(kClosed);
      return true;
    default:
      return false;
  }
}

// Builds the posting entry from the wizard's fields and boxes and hands it to PostTransaction. On
// success, posted_ guards against a second posting. On a failure other than a changed citation,
// the clerk stays on the summary with the citation requeried, so that Continue can try again.
bool frmDetail::SaveTransaction() {
  payments::TransactionEntry entry;
  entry.citationUnique = citationUnique_;
  entry.shown = shown_;
  entry.charges = charges_;
  entry.due = due_;
  entry.transType = transType_;
  entry.phase = phase_;
  entry.tender = tender_;
  // A receipt date that does not parse, possible only where step 0 did not check it, falls back to
  // the payment date.
  entry.receiptDate = ParseDate(S(dReceiptDate->text().trimmed())).value_or(Globals().PaymentDate);
  entry.paymentDate = Globals().PaymentDate;
  entry.entryAmount = entryAmount_;
  entry.adjustAmount = MoneyIn(mAdjustAmount);
  entry.checkNo = S(cCheckNo->text());
  // A blank cheque date stays absent, and a text that is not a date also leaves it empty.
  if (!dCheckDate->text().trimmed().isEmpty()) entry.checkDate = ParseDate(S(dCheckDate->text().trimmed()));
  entry.card = S(nCCard->text());
  // The expiry mmdd is stored as a whole number: "0927" becomes 927.
  entry.cardExpiry = num::Truncate<int32_t>(NumericValue(nCCExpire->text()));
  entry.payer = {S(cFName->text()), S(cMName->text()), S(cLName->text()), S(cAddr1->text()), S(cAddr2->text()),
                 S(cCity->text()),  S(cState->text()), S(cPostal->text()), S(tPhone->text()), S(tFax->text()),
                 S(aEmail->text())};
  entry.remarks = S(sRemarks->toPlainText());
  for (QTreeWidgetItem* item : TickedPayments()) entry.voided.push_back(item->text(4).toInt());
  // Only a returned payment carries a fee.
  entry.nsfFee = transType_ == eTransNSF ? MoneyIn(mNSFFee) : 0;
  entry.balance = balance_;
  const std::optional<payments::PostingFailure> failure = payments::PostTransaction(GetBroker(), detail_, entry);
  if (!failure) {
    // Known before anything else runs (the receipt's requests let queued keys in): what is
    // posted is not unsaved work, and is never posted again.
    posted_ = true;
    modified_ = false;
    return true;
  }
  UI().MsgBox(Q(failure->description), vbOKOnly, QStringLiteral("While Saving..."));
  if (failure->citationChanged) {
    // What the wizard worked out no longer holds: it closes without a receipt, and the details
    // entry screen reads the citation again.
    ShowStep(kClosed);
    return false;
  }
  try {
    // A failed requery is ignored, because the posting failure has already been told.
    citation_->Requery();
  } catch (const std::exception&) {
  }
  return false;
}

// Answers true when nothing is unsaved. Otherwise the question's Yes action goes on toward posting
// and answers false, so closing is left to the summary reaching kClosed; No drops the changes.
bool frmDetail::QuerySaveTransaction() {
  if (!modified_) return true;
  return AskSaveChanges(
      QStringLiteral("Detail"),
      [this] {
        // Yes on the summary is its Continue: it posts what the page shows. On an earlier page
        // Yes goes on as Continue would up to the summary and shows it, so that nothing is
        // posted that the clerk has not seen; a refused step stops the run with its message.
        if (step_ == kSummary) {
          ContinueStep();
          return false;
        }
        // The run stops at the summary, on a closed wizard, or at the first step that refuses.
        while (step_ != kSummary && step_ != kClosed && ContinueStep()) {
        }
        return false;
      },
      [this] { modified_ = false; });
}

void frmDetail::OnCancel() {
  if (QuerySaveTransaction()) ShowStep(kClosed);
}

// Escape without modifiers asks, as Cancel does, instead of QDialog's plain rejection. Other keys
// keep their default handling.
void frmDetail::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    OnCancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Marks the wizard closed, so that a running Yes loop or a later step change stops there.
void frmDetail::reject() {
  // The close box closes without asking and without posting.
  step_ = kClosed;
  QDialog::reject();
}

void frmDetail::closeEvent(QCloseEvent* event) {
  step_ = kClosed;
  QDialog::closeEvent(event);
}

// Updates the field that follows the changed control. Under loading_ it stops there; after a
// clerk's edit it marks the transaction modified and keeps the two adjustment boxes linked. The
// receipt box changes nothing.
void frmDetail::DataChange(QWidget* changed) {
  if (changed == cboTransType) {
    // An empty selection (index -1) gives 0, which ContinueStep refuses.
    transType_ = cboTransType->currentIndex() < 0 ? 0 : ComboItemData(*cboTransType, cboTransType->currentIndex());
    if (transType_ != 0) {
      // A returned payment hides phase, tender, receipt date and the receipt option, and unticks
      // the receipt option.
      const bool shown = transType_ != eTransNSF;
      for (const char* name : {"lPhase", "lTender", "lReceiptDate"})
        findChild<QLabel*>(QString::fromLatin1(name))->setVisible(shown);
      cboPhase->setVisible(shown);
      cboTender->setVisible(shown);
      dReceiptDate->setVisible(shown);
      chkReceipt->setVisible(shown);
      if (!shown) chkReceipt->setChecked(false);
    }
  } else if (changed == mCashAmount || changed == mCCAmount || changed == mCheckAmount || changed == mOtherAmount ||
             changed == mAdjustAmount || changed == mAdjustRevised) {
    // An amount no money column holds counts as none here; its step refuses it.
    entryAmount_ = AmountIn(static_cast<QLineEdit*>(changed)).value_or(0);
  } else if (changed == cboPhase) {
    phase_ = cboPhase->currentIndex() < 0 ? 0 : ComboItemData(*cboPhase, cboPhase->currentIndex());
  } else if (changed == cboTender) {
    tender_ = cboTender->currentIndex() < 0 ? 0 : ComboItemData(*cboTender, cboTender->currentIndex());
  } else if (changed == chkReceipt) {
    return;
  }
  if (loading_) return;
  modified_ = true;
  // The three adjustment figures keep revised fine + adjust amount + prior paid = set fine.
  loading_ = true;
  // The linked box stays empty while the typed amount, or what follows from it, does not fit.
  auto linked = [&](QLineEdit* box) {
    // Worked in 64 bits, then narrowed. For example, with a fine of 1000000, 200000 paid before
    // and a revised fine of 300000 typed, the adjust amount is 1000000 - 300000 - 200000 = 500000.
    const std::optional<int32_t> other =
        num::TryWhole<int32_t>(int64_t{charges_.setFine} - entryAmount_ - history_.priorPaid);
    // The linked figure is shown only when the typed amount fits as well; otherwise it stays empty
    // and 0 is kept.
    const bool fits = other && AmountIn(static_cast<QLineEdit*>(changed));
    box->setText(fits ? Money(*other) : QString());
    unfitAdjust_ = fits ? nullptr : static_cast<QLineEdit*>(changed);
    return other.value_or(0);
  };
  if (changed == mAdjustRevised) {
    revisedFine_ = entryAmount_;
    adjustAmount_ = linked(mAdjustAmount);
  } else if (changed == mAdjustAmount) {
    adjustAmount_ = entryAmount_;
    revisedFine_ = linked(mAdjustRevised);
  }
  loading_ = false;
}

// Enter in remarks that hold text reaches the editor as a new line. In any other watched control,
// MoveOnAtEnter takes it and moves the focus on.
bool frmDetail::eventFilter(QObject* watched, QEvent* event) {
  // Enter moves to the next control; in remarks that hold text it starts a new line.
  if (IsEnterPress(event) && watched == sRemarks && !sRemarks->toPlainText().isEmpty()) return false;
  if (MoveOnAtEnter(event)) return true;
  return QDialog::eventFilter(watched, event);
}

}  // namespace tw
