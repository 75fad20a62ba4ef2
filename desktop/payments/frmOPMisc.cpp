// The miscellaneous receipts screen: the search and its list, the charge and payment panels,
// a new or an opened receipt, its save and its delete.
#include "desktop/payments/frmOPMisc.h"

#include <optional>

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
#include "desktop/payments/MiscReceipt.h"
#include "desktop/payments/RapidPayment.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {

namespace {

// The code list number that fills the item combo; DataChange sends the same number with the chosen
// item's code to read that item's default price, so both steps must name the same list.
constexpr int32_t kItemList = 118;

// Reads typed text through Val; EnableMiscSearch treats a result of 0 as no date typed, and
// SaveReceipt uses it for the quantity, the unit price and the card expiry.
double NumberIn(const QString& text) { return Val(Variant(S(text))); }


}  // namespace

// Every widget exists from construction on, so Form_Load and SetupModeData can set headers and
// texts on them without checks.
frmOPMisc::frmOPMisc() { BuildControls(); }

frmOPMisc::~frmOPMisc() = default;

// Builds the lookup frame, the receipt list, the charge frame and the payment panel, and wires the
// search buttons and the list. Everything but the lookup starts hidden until SetMiscViewState
// shows it.
void frmOPMisc::BuildControls() {
  setObjectName(QStringLiteral("frmOPMisc"));
  auto* outer = new QVBoxLayout(this);
  auto label = &MakeLabel;
  auto box = [this](QWidget* parent, const char* name, int maxLength) { return MakeBox(parent, this, name, maxLength); };
  // The item combo gets the form as its event filter, as the boxes do, so eventFilter sees its
  // keys too.
  auto combo = [this](QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->installEventFilter(this);
    return c;
  };
  // Lays label and field pairs three to a row. The third pair (cell 2) goes to row 0, columns 4
  // and 5; a fourth pair (cell 3) would go to row 1, columns 0 and 1.
  auto place = [](QGridLayout* grid, std::initializer_list<std::pair<QWidget*, QWidget*>> cells) {
    int cell = 0;
    for (const auto& [lbl, field] : cells) {
      grid->addWidget(lbl, cell / 3, (cell % 3) * 2);
      grid->addWidget(field, cell / 3, (cell % 3) * 2 + 1);
      ++cell;
    }
  };

  fraLookup = MakeFrame(this, "fraLookup", QStringLiteral("Lookup"));
  auto* find = new QGridLayout(fraLookup);
  dFindDate = box(fraLookup, "dFindDate", 0);
  cFindOwner = box(fraLookup, "cFindOwner", 0);
  cKeywords = box(fraLookup, "cKeywords", 0);
  place(find, {{label(fraLookup, "lBook", QStringLiteral("Date:")), dFindDate},
               {label(fraLookup, "lName", QStringLiteral("Name:")), cFindOwner},
               {label(fraLookup, "Label1", QStringLiteral("Keywords:")), cKeywords}});
  btnSearch = MakeButton(fraLookup, "btnSearch", SearchCaption());
  SetUpSearchButton(*btnSearch);
  btnClear = MakeButton(fraLookup, "btnClear", QStringLiteral("C&lear"));
  // The buttons sit right of the three pairs, in columns 6 and 7 of row 0, which place leaves
  // free.
  find->addWidget(btnSearch, 0, 6);
  find->addWidget(btnClear, 0, 7);
  outer->addWidget(fraLookup);

  // Column 0 of this list holds each receipt's UniqueID. OpenSelectedReceipt and SelectReceipt
  // read the id back from that column.
  lvDetails = new QTreeWidget(this);
  lvDetails->setObjectName(QStringLiteral("lvDetails"));
  lvDetails->setRootIsDecorated(false);
  lvDetails->installEventFilter(this);
  // Stretch factor 1 gives the list the spare height of the form.
  outer->addWidget(lvDetails, 1);

  fraCharge = MakeFrame(this, "fraCharge", QStringLiteral("Charge"));
  auto* charge = new QGridLayout(fraCharge);
  mUnitPrice = box(fraCharge, "mUnitPrice", 8);
  cboItemCode = combo(fraCharge, "cboItemCode");
  fQty = box(fraCharge, "fQty", 8);
  fQty->setAlignment(Qt::AlignRight);
  place(charge, {{label(fraCharge, "lUnitPrice", QStringLiteral("Each:")), mUnitPrice},
                 {label(fraCharge, "lItemCode", QStringLiteral("Item:")), cboItemCode},
                 {label(fraCharge, "lQty", QStringLiteral("Qty:")), fQty}});
  outer->addWidget(fraCharge);
  // The item list shows a code and its description whatever it held at its first showing,
  // and takes the charge row's spare width.
  cboItemCode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cboItemCode->setMinimumContentsLength(24);
  cboItemCode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The item combo is the second pair (cell 1), so place puts it in column (1 % 3) * 2 + 1 = 3;
  // stretching column 3 widens the combo alone.
  charge->setColumnStretch(3, 1);

  // Must run before the tab order loop below, which uses the panel's boxes (dReceiptDate,
  // cboTender and the rest) and fraPayment.
  BuildPaymentPanel();
  outer->addWidget(fraPayment);
  // The receipt's keyboard order: the print tick follows the cheque number, before the card.
  QWidget* previous = fQty;
  // Each pair is chained in turn, starting from fQty, so the Tab key runs through the list in the
  // order written.
  for (QWidget* next : std::initializer_list<QWidget*>{dReceiptDate, cboTender, mTender, dCheckDate, cCheckNo, chkReceipt,
                                                       nCCard, nCCExpire, nCCCode, cFName, cMName, cLName, cAddr1,
                                                       cAddr2, cCity, cState, cPostal, tPhone, tFax, aEmail, sRemarks}) {
    setTabOrder(previous, next);
    previous = next;
  }
  outer->addStretch(0);

  // A search first settles unsaved changes; when the save question stops the action, the search
  // does not run.
  connect(btnSearch, &QPushButton::clicked, this, [this] {
    if (QuerySaveMiscReceipt()) SearchMiscReceipts(true);
  });
  // Clearing the three criteria also disables Find and the button again, through their textChanged
  // connections to EnableMiscSearch.
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (!QuerySaveMiscReceipt()) return;
    for (QLineEdit* edit : {dFindDate, cFindOwner, cKeywords}) edit->clear();
    lvDetails->clear();
    SetMiscViewState(0);
  });
  connect(lvDetails, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedReceipt(); });
  for (QLineEdit* edit : {dFindDate, cFindOwner, cKeywords})
    connect(edit, &QLineEdit::textChanged, this, [this] { EnableMiscSearch(); });
  lvDetails->hide();
  fraCharge->hide();
  fraPayment->hide();
  // What a clerk enters for a receipt: the charge row and the payment panel.
  SetPayment({fraCharge, fraPayment}, [this] { return modified_; });
}

// The header order must match the field list in LoadReceiptList, with UniqueID first, so that
// column 0 carries the id.
void frmOPMisc::Form_Load() {
  lvDetails->setHeaderLabels({QString(), QStringLiteral("Qty"), QStringLiteral("Descr"), QStringLiteral("Each"),
                              QStringLiteral("Date"), QStringLiteral("Type"), QStringLiteral("Amount"),
                              QStringLiteral("Payer"), QStringLiteral("Remarks")});
  // Right-aligns the Qty, Each, Date and Amount headers.
  for (int column : {1, 3, 4, 6}) lvDetails->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  // Width 0 keeps the id column out of sight while its text stays readable through text(0).
  lvDetails->setColumnWidth(0, 0);
  SetPaymentCaptions();
  generics_.AddControls(this);
}

// Each entry to the mode puts the run date in the find box and lists that date's receipts at once;
// say is false, so a day with no receipts brings no message box.
void frmOPMisc::SetupModeData(const Variant&) {
  dFindDate->setText(Q(Globals().RunDateFormatted));
  SetMiscViewState(0);
  EnableMiscSearch();
  SearchMiscReceipts(false);
}

// Only states 0 and 1 set the list's visibility; states 2 and 3 leave it as it was. A receipt
// opened from the list therefore shows below the list, and New from state 0 shows no list.
void frmOPMisc::SetMiscViewState(int32_t state) {
  if (state <= 1) lvDetails->setVisible(state == 1);
  fraCharge->setVisible(state >= 2);
  fraPayment->setVisible(state >= 2);
  // Delete acts only on the receipt shown.
  SetMenuState(QStringLiteral("Delete"), state == 3);
  // Set before Form_Resize, so the layout is redone for the state just set.
  viewState_ = state;
  Form_Resize();
  SetMenuState(QStringLiteral("New"), true);
}

// A search needs at least one criterion: a date that reads as nonzero, a name, or keywords. With
// all three empty, Find and the button are both disabled.
void frmOPMisc::EnableMiscSearch() {
  const bool possible = NumberIn(dFindDate->text()) != 0 || !cFindOwner->text().isEmpty() || !cKeywords->text().isEmpty();
  SetMenuState(QStringLiteral("Find"), possible);
  btnSearch->setEnabled(possible);
}

// Asks the broker with key 0 and the three criteria. ShowReceipt and NewReceipt make the same
// request with a receipt id or -1 and empty criteria.
void frmOPMisc::LoadReceiptList() {
  SetMiscViewState(1);
  auto found = GetBroker()
                   .Request(bkrDetail_Misc_Filter_Ex, {Variant(0), Variant(S(dFindDate->text())),
                                                       Variant(S(cFindOwner->text())), Variant(S(cKeywords->text()))})
                   .as<ado::Recordset>();
  // results_ also takes a null answer, so nothing of the earlier search remains for
  // QueryChangeMode to close.
  results_ = found;
  if (!found) {
    // Nothing of an earlier search stays listed under these criteria.
    for (const char* command : {"Next", "Prior", "Open"}) SetMenuState(QString::fromLatin1(command), false);
    ShowListNotRead(*lvDetails, QStringLiteral("The search"));
    return;
  }
  // An empty result disables Next, Prior and Open, yet still goes through FillListView, which then
  // lists no rows.
  const bool rows = !found->Eof();
  for (const char* command : {"Next", "Prior", "Open"}) SetMenuState(QString::fromLatin1(command), rows);
  // The field order follows the headers set in Form_Load, so UniqueID lands in the hidden column
  // 0.
  FillListView(*lvDetails, *found,
               {"UniqueID", "Qty", "ItemDescr", "UnitPrice", "TransDate", "TenderTypeDescr", "ExtPrice", "Payer",
                "Remarks"});
  // The first row is made current and given the focus, so Enter opens it through eventFilter.
  if (lvDetails->topLevelItemCount() > 0) {
    lvDetails->setCurrentItem(lvDetails->topLevelItem(0));
    lvDetails->setFocus();
  }
  Form_Resize();
}

// The no-match message comes only when say is true and a search was read but listed no row; a null
// results_ has already been shown as not read.
void frmOPMisc::SearchMiscReceipts(bool say) {
  LoadReceiptList();
  if (say && results_ && lvDetails->topLevelItemCount() == 0) SayNoCitations();
}

// loading_ makes DataChange ignore the fills below, so filling the boxes neither marks the receipt
// modified nor rewrites mTender; modified_ is cleared at the end.
void frmOPMisc::NewReceipt() {
  if (!QuerySaveMiscReceipt()) return;
  loading_ = true;
  // The tender combo is filled with 0 and cboTender_Click runs, so the payment panel follows that
  // tender before its boxes are cleared.
  FillTenderCombo(*cboTender, 0);
  cboTender_Click();
  for (QLineEdit* edit : {aEmail, cAddr1, cAddr2, cCheckNo, cCity, cFName, cLName, cMName, cPostal, cState, mTender,
                          nCCard, nCCCode, nCCExpire, tFax, tPhone, mUnitPrice})
    edit->clear();
  sRemarks->clear();
  chkReceipt->setChecked(true);
  dCheckDate->setText(Q(Globals().RunDateFormatted));
  dReceiptDate->setText(Q(Globals().RunDateFormatted));
  // A new receipt starts as one of the item, with the print tick on and both dates set to the run
  // date.
  fQty->setText(QStringLiteral("1"));
  FillCodeCombo(*cboItemCode, kItemList, 0);
  SetMiscViewState(2);
  fQty->setFocus();
  loading_ = false;
  modified_ = false;
  const Variant none(std::string{});
  // receipt_ is read with the key -1 only after the boxes are filled. SaveReceipt passes it to
  // SaveMiscReceipt, while DeleteReceipt stays off because the state is 2.
  receipt_ = GetBroker().Request(bkrDetail_Misc_Filter_Ex, {Variant(-1), none, none, none}).as<ado::Recordset>();
}

void frmOPMisc::OpenSelectedReceipt() {
  QTreeWidgetItem* item = lvDetails->currentItem();
  if (!item) return;
  // A Yes to the save question lists the receipts again, so the row chosen is held by its
  // receipt, not by the list's item.
  const QString id = item->text(0);
  if (!QuerySaveMiscReceipt()) return;
  // An id that does not read as a number becomes -1.
  ShowReceipt(num::TypedLong(S(id)).value_or(-1));
  // When the save question has listed the receipts again, the chosen row may now be elsewhere in
  // the list; it is found again by its id.
  for (int i = 0; i < lvDetails->topLevelItemCount(); ++i)
    if (lvDetails->topLevelItem(i)->text(0) == id) lvDetails->scrollToItem(lvDetails->topLevelItem(i));
}

// A failed read leaves receipt_ and the screen as they were. A read with no row replaces receipt_
// but shows nothing, so DeleteReceipt then stops on Eof.
void frmOPMisc::ShowReceipt(int32_t id) {
  const Variant none(std::string{});
  auto row = GetBroker().Request(bkrDetail_Misc_Filter_Ex, {Variant(id), none, none, none}).as<ado::Recordset>();
  if (!row) return;
  receipt_ = row;
  if (row->Eof()) return;
  ado::Recordset& rs = *row;
  loading_ = true;
  // Pairs each text box with the column it shows.
  const std::pair<QLineEdit*, const char*> texts[] = {
      {aEmail, "EMail"}, {cAddr1, "Addr1"},     {cAddr2, "Addr2"},     {cCheckNo, "CheckNum"}, {cCity, "City"},
      {cFName, "FName"}, {cLName, "LName"},     {cMName, "MName"},     {cPostal, "Postal"},    {cState, "State"},
      {nCCard, "CCard"}, {nCCCode, "CCCode"},   {nCCExpire, "CCExpire"}, {tFax, "Fax"},       {tPhone, "Phone"}};
  for (const auto& [edit, column] : texts) edit->setText(Text(rs, column));
  // The combo is filled with the stored tender type before cboTender_Click, so the panel matches
  // that tender.
  FillTenderCombo(*cboTender, num::Long(Val(rs.Fields("TenderType").Value())));
  cboTender_Click();
  FillCodeCombo(*cboItemCode, kItemList, num::Long(Val(rs.Fields("ItemCode").Value())));
  const double qty = Val(rs.Fields("Qty").Value());
  // A zero quantity shows as an empty box rather than 0.
  fQty->setText(qty != 0 ? Text(rs, "Qty") : QString());
  mUnitPrice->setText(Q(FormatMoney(rs.Fields("UnitPrice").Value())));
  // The print tick is set on for an opened receipt too, so saving it again prints unless the tick
  // is cleared.
  chkReceipt->setChecked(true);
  dCheckDate->setText(Q(FormatDate(rs.Fields("CheckDate").Value())).trimmed());
  dReceiptDate->setText(Q(FormatDate(rs.Fields("TransDate").Value())).trimmed());
  // The stored amount's sign is turned, so a stored negative TransAmt shows as a positive tender.
  mTender->setText(Q(FormatMoney(Variant(-Val(rs.Fields("TransAmt").Value())))));
  sRemarks->setPlainText(Text(rs, "Remarks"));
  // State 3 enables Delete, and the list stays shown above the receipt.
  SetMiscViewState(3);
  fQty->setFocus();
  loading_ = false;
  modified_ = false;
}

bool frmOPMisc::SaveReceipt() {
  // A receipt saved is listed, not shown: it is not stored and printed again until it is
  // opened or changed.
  if (viewState_ < 2 && !modified_) return false;
  LeaveFieldBeforeSave();
  if (!EntryAccepted()) return false;
  const std::optional<int32_t> amount = TenderAmount();
  // TenderAmount gives nothing when it refuses the tender, and then nothing is stored.
  if (!amount) return false;
  const double paymentDate = Globals().PaymentDate;
  payments::MiscReceipt receipt;
  receipt.tender = tender_;
  receipt.amount = *amount;
  // A receipt date that does not parse falls back to the payment date; a check date that does not
  // parse stays empty.
  receipt.receiptDate = ParseDate(S(dReceiptDate->text().trimmed())).value_or(paymentDate);
  receipt.checkNo = S(cCheckNo->text());
  receipt.checkDate = ParseDate(S(dCheckDate->text().trimmed()));
  receipt.card = S(nCCard->text());
  receipt.cardExpiry = num::Truncate<int32_t>(NumberIn(nCCExpire->text()));
  receipt.qty = NumberIn(fQty->text());
  // The unit price is scaled by money::kUnit into the stored money unit.
  receipt.unitPrice = NumberIn(mUnitPrice->text()) * money::kUnit;
  // The item code is set only when an item is chosen; with index -1 it keeps the MiscReceipt
  // default.
  if (cboItemCode->currentIndex() >= 0) receipt.itemCode = ComboItemData(*cboItemCode, cboItemCode->currentIndex());
  receipt.payer = PayerOfPanel();
  receipt.remarks = S(sRemarks->toPlainText());
  // On failure only the message appears; modified_ stays true, so the next action asks to save
  // again.
  if (const std::optional<std::string> failure = payments::SaveMiscReceipt(GetBroker(), receipt_, receipt)) {
    UI().MsgBox(Q(*failure), vbOKOnly, QStringLiteral("While Saving..."));
    return false;
  }
  // The list then stands on the receipt just saved, so that the next Enter opens it again
  // rather than another.
  const int32_t saved = receipt_ && !receipt_->Eof() ? num::Long(Val(receipt_->Fields("UniqueID").Value())) : -1;
  // Printing comes before the list is read again, while the fields still show the receipt that
  // PrintMiscReceipt reads.
  if (chkReceipt->isChecked()) PrintMiscReceipt(*this);
  modified_ = false;
  SetMenuState(QStringLiteral("Save"), false);
  // loading_ stays on while the list is read and the row selected, so no change during the
  // relisting marks a receipt modified.
  loading_ = true;
  {
    // The receipt is stored: a wait for another program while the list is read says so.
    const ado::StoredBeforeWait stored(
        (saved > 0 ? "receipt " + std::to_string(saved) : std::string("the receipt")) +
            " is saved, but the list of receipts was not read again",
        "Retry reads it now; Cancel leaves it unread.", "Miscellaneous Receipts");
    LoadReceiptList();
  }
  SelectReceipt(saved);
  loading_ = false;
  return true;
}

// Compares each row's trimmed id text with id; the first match becomes current and is scrolled
// into view.
void frmOPMisc::SelectReceipt(int32_t id) {
  for (int i = 0; i < lvDetails->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvDetails->topLevelItem(i);
    if (num::TypedLong(S(item->text(0).trimmed())) != id) continue;
    lvDetails->setCurrentItem(item);
    lvDetails->scrollToItem(item);
    return;
  }
}

void frmOPMisc::DeleteReceipt() {
  // Only an opened receipt with a row can be deleted; Cancel on the confirmation stops the delete.
  if (viewState_ != 3 || !receipt_ || receipt_->Eof()) return;
  if (UI().MsgBox(QStringLiteral("Delete this receipt?"), vbOKCancel, QStringLiteral("Confirm")) == vbCancel) return;
  // stored is made only after a delete succeeds and lives to the end of the method, so it covers
  // the list read in SearchMiscReceipts; after a failure the list is read again without it.
  std::optional<ado::StoredBeforeWait> stored;
  if (const std::optional<std::string> failure = payments::DeleteMiscReceipt(GetBroker(), *receipt_))
    UI().MsgBox(Q(*failure), vbOKOnly, QString());
  else
    // The receipt is deleted: a wait for another program while the list is read says so.
    stored.emplace("the receipt is deleted, but the list of receipts was not read again",
                   "Retry reads it now; Cancel leaves it unread.", "Miscellaneous Receipts");
  // Cleared either way, so reading the list again and later actions ask no save question about the
  // deleted receipt.
  modified_ = false;
  SearchMiscReceipts(false);
}

// With unsaved changes, AskSaveChanges is given three actions: save through SaveReceipt, drop the
// changes, or go back to the payment panel. A false result stops the action that asked.
bool frmOPMisc::QuerySaveMiscReceipt() {
  if (modified_ && !AskSaveChanges(
                       QStringLiteral("Detail"), [this] { return SaveReceipt(); }, [this] { modified_ = false; },
                       [this] { BackToPayment(); }))
    return false;
  // Going on disables every record command. LoadReceiptList and SetMiscViewState then enable the
  // ones the next state needs, and DataChange enables Save.
  for (const char* command : {"Edit", "Open", "Save", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

// Leaving the mode settles unsaved changes first; only then are both recordsets closed.
bool frmOPMisc::QueryChangeMode() {
  if (!QuerySaveMiscReceipt()) return false;
  CloseQuietly(results_);
  CloseQuietly(receipt_);
  return true;
}

// Save's result is dropped here: a refused save has already shown its reason.
void frmOPMisc::NotifyMenu(const QString& command) {
  if (command == QLatin1String("New")) {
    NewReceipt();
  } else if (command == QLatin1String("Open")) {
    OpenSelectedReceipt();
  } else if (command == QLatin1String("Save")) {
    SaveReceipt();
  } else if (command == QLatin1String("Delete")) {
    DeleteReceipt();
  } else if (command == QLatin1String("Find")) {
    SearchMiscReceipts(true);
  }
}

void frmOPMisc::DataChange(QWidget* changed) {
  // Search boxes never mark the receipt modified, and fills made under loading_ are ignored.
  if (changed == dFindDate || changed == cKeywords || changed == cFindOwner) return;
  if (loading_) return;
  // A quantity or price change computes the tender again: qty 3 at 12.50 gives 37.5 for
  // FormatFixed. The box's maxLength grows when the text is longer, so the text is never cut.
  if (changed == fQty || changed == mUnitPrice) {
    // The amount is shown whole with two decimals, however wide (the box's Max limits typing
    // only), so that the save reads it exactly; one no money column holds is refused there.
    const QString shown = Q(FormatFixed(NumberIn(fQty->text()) * NumberIn(mUnitPrice->text())));
    if (shown.size() > mTender->maxLength()) mTender->setMaxLength(shown.size());
    mTender->setText(shown);
  } else if (changed == cboItemCode && cboItemCode->currentIndex() >= 0) {
    // Choosing an item asks for that item's default value in the item list; with no answer the
    // price shows as 0.00.
    auto value = GetBroker()
                     .Request(bkrConfig_Get_Value,
                              {Variant(kItemList), Variant(ComboItemData(*cboItemCode, cboItemCode->currentIndex()))})
                     .as<ObjVal>();
    const double price = value ? Val(value->DefaultValue()) : 0;
    mUnitPrice->setText(QString::number(price, 'f', 2));
  }
  // Every accepted change marks the receipt modified and enables Save.
  modified_ = true;
  SetMenuState(QStringLiteral("Save"), true);
}

void frmOPMisc::Form_Resize() {
  // Redoes the layout at once after the frames are shown or hidden.
  if (layout()) layout()->activate();
}

bool frmOPMisc::eventFilter(QObject* watched, QEvent* event) {
  // The payment panel's Enter handling goes first, then Enter on the list, which opens the current
  // receipt.
  if (MoveOnInPaymentAtEnter(watched, event)) return true;
  if (OpenOrMoveOnAtEnter(watched, event, lvDetails, [this] { OpenSelectedReceipt(); })) return true;
  // Focus moving to the list while a receipt is shown settles its changes and returns to the list
  // state; if the question stops it, the receipt stays shown.
  if (event->type() == QEvent::FocusIn && watched == lvDetails && fraPayment->isVisible()) {
    if (QuerySaveMiscReceipt()) SetMiscViewState(1);
  }
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
