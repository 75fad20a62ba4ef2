// The details entry screen: the search, the citation frame and the transaction list, and the
// wizard opened from them.
#include "desktop/payments/frmOPDetail.h"

#include <optional>
#include <string>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/payments/CitationLookup.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {

namespace {

// A typed book or number, or a listed one; one no Long column holds (-1) finds nothing.
int32_t NumberIn(const QString& text) { return num::TypedLong(S(text)).value_or(-1); }

// Sets the header captions and right-aligns the header text of each column listed in
// `rightAligned`. Only the header item is aligned here, not the rows.
void SetHeaders(QTreeWidget& list, const QStringList& headers, std::initializer_list<int> rightAligned) {
  list.setHeaderLabels(headers);
  for (int column : rightAligned) list.headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace

// Builds the widgets only. Headers, vernacular captions and the generic controls are set later, in
// Form_Load.
frmOPDetail::frmOPDetail() { BuildControls(); }

frmOPDetail::~frmOPDetail() = default;

// The site's own word for a term id. Form_Load and ShowCitation's failure message use it, so
// captions follow the site's vocabulary.
QString frmOPDetail::Term(int32_t term) const { return LookupVernacular(term); }

// Lays out, top to bottom: the lookup frame, the citation results list, the citation frame and the
// transaction list. It wires their signals and starts with all but the lookup frame hidden, which
// is the same as view state 0.
void frmOPDetail::BuildControls() {
  setObjectName(QStringLiteral("frmOPDetail"));
  auto* outer = new QVBoxLayout(this);

  auto label = &MakeLabel;
  // Read-only citation-frame boxes are made with a maximum length of 0. Only the search boxes take
  // typed input and carry a length limit.
  auto box = [this](QWidget* parent, const char* name, int maxLength, bool readOnly) {
    return MakeBox(parent, this, name, maxLength, readOnly);
  };

  fraLookup = MakeFrame(this, "fraLookup", QStringLiteral("Lookup"));
  auto* find = new QGridLayout(fraLookup);
  nFindBook = box(fraLookup, "nFindBook", 10, false);
  nFindSeq = box(fraLookup, "nFindSeq", 10, false);
  cFindOwner = box(fraLookup, "cFindOwner", 30, false);
  lTag = label(fraLookup, "lTag", QStringLiteral("Plate:"));
  cFindTag = box(fraLookup, "cFindTag", 15, false);
  cKeywords = box(fraLookup, "cKeywords", 50, false);
  find->addWidget(label(fraLookup, "lBook", QStringLiteral("Book:")), 0, 0);
  find->addWidget(nFindBook, 0, 1);
  find->addWidget(label(fraLookup, "lSeq", QStringLiteral("Seq#:")), 0, 2);
  find->addWidget(nFindSeq, 0, 3);
  find->addWidget(label(fraLookup, "lName", QStringLiteral("Name:")), 0, 4);
  find->addWidget(cFindOwner, 0, 5);
  find->addWidget(lTag, 1, 0);
  find->addWidget(cFindTag, 1, 1);
  find->addWidget(label(fraLookup, "Label1", QStringLiteral("Keywords:")), 1, 2);
  find->addWidget(cKeywords, 1, 3, 1, 3);
  btnSearch = MakeButton(fraLookup, "btnSearch", SearchCaption());
  SetUpSearchButton(*btnSearch);
  btnClear = MakeButton(fraLookup, "btnClear", QStringLiteral("C&lear"));
  find->addWidget(btnSearch, 0, 6);
  find->addWidget(btnClear, 1, 6);
  // Tab follows the rows as they read: book, number and name, then the search beside them.
  setTabOrder(cFindOwner, btnSearch);
  setTabOrder(btnSearch, cFindTag);
  setTabOrder(cFindTag, cKeywords);
  setTabOrder(cKeywords, btnClear);
  outer->addWidget(fraLookup);

  lvCitations = MakeCitationList(this, this);
  outer->addWidget(lvCitations, 1);

  fraCitation = MakeFrame(this, "fraCitation", QStringLiteral("Citation"));
  auto* frame = new QGridLayout(fraCitation);
  nBook = box(fraCitation, "nBook", 0, true);
  nSeq = box(fraCitation, "nSeq", 0, true);
  dTicketDate = box(fraCitation, "dTicketDate", 0, true);
  cStatus = box(fraCitation, "cStatus", 0, true);
  cOrdinance = box(fraCitation, "cOrdinance", 0, true);
  mSetAmount = box(fraCitation, "mSetAmount", 0, true);
  mCourtAmt = box(fraCitation, "mCourtAmt", 0, true);
  mSetEarly = box(fraCitation, "mSetEarly", 0, true);
  mTotalPaid = box(fraCitation, "mTotalPaid", 0, true);
  lOrdinance = label(fraCitation, "lOrdinance", QStringLiteral("Citation:"));
  lFineAmt = label(fraCitation, "lFineAmt", QStringLiteral("Set Fine:"));
  lCourtAmt = label(fraCitation, "lCourtAmt", QStringLiteral("Court Fee:"));
  lEarlyAmt = label(fraCitation, "lEarlyAmt", QStringLiteral("Early Fine:"));
  // The nine label and field pairs go three to a grid row. Pair `cell` lands on row cell/3 at
  // columns (cell%3)*2 and one after. For example, cell 4 (lOrdinance, cOrdinance) goes to row 1,
  // columns 2 and 3, and cell 8 (Total Paid) goes to row 2, columns 4 and 5.
  const std::pair<QWidget*, QWidget*> cells[] = {
      {label(fraCitation, "lPmtBook", QStringLiteral("Book:")), nBook},
      {label(fraCitation, "lPmtSeq", QStringLiteral("Seq#:")), nSeq},
      {label(fraCitation, "lTicketDate", QStringLiteral("Date:")), dTicketDate},
      {label(fraCitation, "lStatus", QStringLiteral("Status:")), cStatus},
      {lOrdinance, cOrdinance},
      {lFineAmt, mSetAmount},
      {lCourtAmt, mCourtAmt},
      {lEarlyAmt, mSetEarly},
      {label(fraCitation, "lTotalPaid", QStringLiteral("Total Paid:")), mTotalPaid}};
  int cell = 0;
  for (const auto& [lbl, field] : cells) {
    frame->addWidget(lbl, cell / 3, (cell % 3) * 2);
    frame->addWidget(field, cell / 3, (cell % 3) * 2 + 1);
    ++cell;
  }
  outer->addWidget(fraCitation);

  lvDetail = new QTreeWidget(this);
  lvDetail->setObjectName(QStringLiteral("lvDetail"));
  lvDetail->setRootIsDecorated(false);
  // The filter lets Enter on a transaction row open it through eventFilter.
  lvDetail->installEventFilter(this);
  outer->addWidget(lvDetail, 1);
  // With both lists hidden the search frame keeps its own height at the top.
  outer->addStretch(0);

  // QuerySaveDetail runs first, so a clerk who turns down the save question keeps the current
  // screen and no search runs.
  connect(btnSearch, &QPushButton::clicked, this, [this] {
    if (QuerySaveDetail()) SearchDetailCitations();
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (!QuerySaveDetail()) return;
    // Clearing the boxes fires their textChanged handlers, so UpdateDetailFindState runs again as
    // each box empties.
    for (QLineEdit* edit : {nFindBook, nFindSeq, cFindOwner, cFindTag, cKeywords}) edit->clear();
    lvCitations->clear();
    SetDetailViewState(0);
  });
  connect(lvCitations, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedCitation(); });
  connect(lvDetail, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedTransaction(); });
  // Search is enabled only while some criterion is typed.
  for (QLineEdit* edit : {nFindBook, nFindSeq, cFindOwner, cFindTag, cKeywords})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateDetailFindState(); });
  lvCitations->hide();
  lvDetail->hide();
  fraCitation->hide();
}

// Column 0 has no caption because it holds the Detail row's UniqueID, which LoadDetailList puts
// there and OpenSelectedTransaction reads back as the key. Columns 2 (Date) and 4 (Amount) get
// right-aligned headers.
void frmOPDetail::Form_Load() {
  SetCitationListHeaders(*lvCitations);
  SetHeaders(*lvDetail,
             {QString(), QStringLiteral("Transaction"), QStringLiteral("Date"), QStringLiteral("Type"),
              QStringLiteral("Amount"), QStringLiteral("Allocation"), QStringLiteral("Payer"),
              QStringLiteral("Remarks")},
             {2, 4});
  lCourtAmt->setText(Term(eVenCourtFee) + QStringLiteral(":"));
  lFineAmt->setText(Term(eVenEstabFine) + QStringLiteral(":"));
  lTag->setText(Term(eVenPlate) + QStringLiteral(":"));
  lEarlyAmt->setText(Term(eVenEarlyFine) + QStringLiteral(":"));
  lOrdinance->setText(Term(eVenCitation) + QStringLiteral(":"));
  generics_.AddControls(this);
}

// The argument is not used. Each time the mode is entered, the screen goes back to view state 0.
// UpdateDetailFindState runs last because SetDetailViewState always enables Find, whether or not
// anything is typed.
void frmOPDetail::SetupModeData(const Variant&) {
  KeepEarlyDays();
  SetDetailViewState(0);
  UpdateDetailFindState();
}

// State 0 shows only the lookup frame. State 1 shows the results list and turns off Edit. State 3
// shows the citation frame and transaction list and leaves the results list as state 1 left it.
// Any other value is only stored. Every state turns Open and Find back on.
void frmOPDetail::SetDetailViewState(int32_t state) {
  if (state == 0) {
    lvCitations->hide();
    lvDetail->hide();
    fraCitation->hide();
  } else if (state == 1) {
    SetMenuState(QStringLiteral("Edit"), false);
    lvCitations->show();
    lvDetail->hide();
    fraCitation->hide();
  } else if (state == 3) {
    lvDetail->show();
    fraCitation->show();
  }
  viewState_ = state;
  Form_Resize();
  SetMenuState(QStringLiteral("Open"), true);
  SetMenuState(QStringLiteral("Find"), true);
}

void frmOPDetail::UpdateDetailFindState() {
  // A book or number box counts when it reads as anything other than 0. The other three count when
  // not empty.
  const bool possible = NumberIn(nFindBook->text()) != 0 || NumberIn(nFindSeq->text()) != 0 ||
                        !cFindOwner->text().isEmpty() || !cFindTag->text().isEmpty() || !cKeywords->text().isEmpty();
  SetMenuState(QStringLiteral("Find"), possible);
  btnSearch->setEnabled(possible);
}

// State 1 is set before the search, so the list is shown even when the search fails. A failed
// search leaves results_ empty, which OpenSelectedCitation and ShowCitation then treat as nothing
// to open.
void frmOPDetail::RunDetailSearch() {
  SetDetailViewState(1);
  results_ = FindCitations(NumberIn(nFindBook->text()), NumberIn(nFindSeq->text()), cFindOwner->text(),
                           cFindTag->text(), cKeywords->text());
  if (!results_) {
    ShowCitationsNotRead(*lvCitations);
    return;
  }
  ShowCitationResult(*lvCitations, *results_);
  Form_Resize();
}

void frmOPDetail::SearchDetailCitations() {
  RunDetailSearch();
  // "No citations" is said only when the search succeeded and matched nothing. A failed read was
  // already reported by RunDetailSearch.
  if (results_ && lvCitations->topLevelItemCount() == 0) SayNoCitations();
}

void frmOPDetail::OpenSelectedCitation() {
  QTreeWidgetItem* item = lvCitations->currentItem();
  // Without a result set (a failed search, the mode entered again) there is nothing to open.
  if (!item || !results_ || !QuerySaveDetail()) return;
  SetDetailViewState(3);
  // Columns 0 and 1 of a result row hold the book and the citation number.
  ShowCitation(NumberIn(item->text(0)), NumberIn(item->text(1)));
  lvCitations->scrollToItem(item);
}

// The result set is filtered down to the one citation, and that filter stays on. OpenTransaction
// hands the set, positioned on this citation, to the wizard. It then calls this again to select
// the same citation after the requery.
void frmOPDetail::ShowCitation(int32_t book, int32_t number) {
  if (!results_) return;
  results_->setFilter("Book = " + std::to_string(book) + " and Citation = " + std::to_string(number));
  if (results_->Eof()) {
    UI().MsgBox(QStringLiteral("Unable to retrieve ") + Term(eVenCitation), vbOKOnly, QStringLiteral("Details Entry"));
    return;
  }
  // While loading_ is set, DataChange ignores the boxes being filled here, and modified_ is
  // cleared at the end. The early return above leaves both untouched.
  loading_ = true;
  ado::Recordset& rs = *results_;
  nBook->setText(QString::number(book));
  nSeq->setText(QString::number(number));
  dTicketDate->setText(Q(FormatDate(rs.Fields("CitDate").Value())).trimmed());
  cStatus->setText(Text(rs, "StatusDescr"));
  cOrdinance->setText(Text(rs, "Descr"));
  mSetAmount->setText(Q(FormatMoney(rs.Fields("SetFineAmt").Value())));
  mCourtAmt->setText(Q(FormatMoney(rs.Fields("CourtAmt").Value())));
  mSetEarly->setText(Q(FormatMoney(rs.Fields("EarlyFineAmt").Value())));
  mTotalPaid->setText(Q(FormatMoney(rs.Fields("PaymentTotal").Value())));
  LoadDetailList();
  modified_ = false;
  loading_ = false;
  Form_Resize();
  SetMenuState(QStringLiteral("Edit"), true);
  SetMenuState(QStringLiteral("New"), true);
}

void frmOPDetail::LoadDetailList() {
  // The citation's UniqueID from the filtered result row selects its transactions.
  auto rows = GetBroker()
                  .Request(bkrDetail_CitationUnique_Ex, {results_->Fields("UniqueID").Value()})
                  .as<ado::Recordset>();
  if (!rows) {
    // No row of the citation shown before stays under this one.
    ShowListNotRead(*lvDetail, QStringLiteral("The list of transactions"));
    return;
  }
  FillListView(*lvDetail, *rows,
               {"UniqueID", "TransTypeDescr", "TransDate", "TenderTypeDescr", "TransAmt", "AllocGroup", "Payer",
                "Remarks"});
  rows->Close();
  // The first row is selected and focused so that Enter or the Open command acts on it straight
  // away.
  if (lvDetail->topLevelItemCount() > 0) {
    lvDetail->setCurrentItem(lvDetail->topLevelItem(0));
    Form_Resize();
    lvDetail->setFocus();
  }
  Form_Resize();
}

void frmOPDetail::OpenTransaction(int32_t key) {
  // An empty or exhausted result set means no citation is shown, so no wizard opens. A key of 0
  // starts a new transaction; any other key opens that Detail row.
  if (!results_ || results_->Eof()) return;
  bool posted = false;
  {
    frmDetail wizard(window());
    wizard.Display(results_, key);
    posted = wizard.Posted();
  }
  // A posted transaction is stored: a wait for another program while the citation is read
  // again says so and what was left unread, never that nothing was saved.
  const std::string transaction = "the transaction on citation " + S(nBook->text().trimmed()) + "/" +
                                  S(nSeq->text().trimmed()) + " is posted";
  std::optional<ado::StoredBeforeWait> stored;
  // This first message applies only while the requery runs. After the requery it is replaced by
  // the one about the transaction list.
  if (posted) stored.emplace(transaction + ", but the citation was not read again: the screen shows it as it was");
  try {
    results_->Requery();
  } catch (const Error& error) {
    // Only a lock wait that ended is shown and leaves the screen as it was. Any other error goes
    // up to the caller.
    if (!ado::IsLockWaitEnd(error)) throw;
    UI().MsgBox(Q(error.description()), vbOKOnly, QStringLiteral("Details Entry"));
    return;
  }
  if (posted)
    stored.emplace(transaction + ", but its transactions were not read again",
                   "Retry reads them now; Cancel leaves them unread.", "Details Entry");
  // The book and number are read back from the frame, so the refreshed set is filtered to the same
  // citation again.
  ShowCitation(NumberIn(nBook->text()), NumberIn(nSeq->text()));
  // The list above shows what the posting made of the citation: its status and paid date.
  if (!results_->Eof()) RefreshCitationRow(*lvCitations, *results_);
}

void frmOPDetail::OpenSelectedTransaction() {
  // Column 0 holds the Detail UniqueID, which the wizard takes as the row to show.
  if (QTreeWidgetItem* item = lvDetail->currentItem()) OpenTransaction(NumberIn(item->text(0)));
}

// Moves the selection in the citation results by one row and keeps that row in view. If no row is
// current, the first row (forward) or the last row (back) is selected first. At either end the
// selection stays put; for example, with 5 rows and row 4 current, Next leaves row 4. When a
// citation is open, the row now selected is opened too, which passes through QuerySaveDetail.
void frmOPDetail::Step(bool forward) {
  const int count = lvCitations->topLevelItemCount();
  if (count > 0 && !lvCitations->currentItem())
    lvCitations->setCurrentItem(lvCitations->topLevelItem(forward ? 0 : count - 1));
  QTreeWidgetItem* item = lvCitations->currentItem();
  if (!item) return;
  const int index = lvCitations->indexOfTopLevelItem(item);
  if (forward ? index < count - 1 : index > 0) {
    lvCitations->setFocus();
    lvCitations->setCurrentItem(lvCitations->topLevelItem(index + (forward ? 1 : -1)));
  }
  lvCitations->scrollToItem(lvCitations->currentItem());
  if (fraCitation->isVisible()) OpenSelectedCitation();
}

void frmOPDetail::NotifyMenu(const QString& command) {
  if (command == QLatin1String("New")) {
    OpenTransaction(0);
  } else if (command == QLatin1String("Open")) {
    // Open acts on whichever list has focus. Any focus outside the transaction list opens the
    // selected citation.
    if (QApplication::focusWidget() == lvDetail) {
      OpenSelectedTransaction();
    } else {
      OpenSelectedCitation();
    }
  } else if (command == QLatin1String("Edit")) {
    // The book and number go to the other mode as text, taken from the citation frame.
    ChangeMode(13, Variant::Array({Variant(S(nBook->text())), Variant(S(nSeq->text()))}));
  } else if (command == QLatin1String("Find")) {
    SearchDetailCitations();
  } else if (command == QLatin1String("Next")) {
    Step(true);
  } else if (command == QLatin1String("Prior")) {
    Step(false);
  }
}

void frmOPDetail::DataChange(QWidget* changed) {
  // The search boxes never count as a change to save.
  for (QWidget* search : {static_cast<QWidget*>(nFindBook), static_cast<QWidget*>(nFindSeq),
                          static_cast<QWidget*>(cFindTag), static_cast<QWidget*>(cFindOwner),
                          static_cast<QWidget*>(cKeywords)})
    if (changed == search) return;
  if (loading_) return;
  modified_ = true;
  SetMenuState(QStringLiteral("Save"), true);
}

bool frmOPDetail::QuerySaveDetail() {
  // The screen itself posts nothing (the wizard does): Yes lets the action go on.
  if (modified_ && !AskSaveChanges(QStringLiteral("Detail"), [] { return true; }, [this] { modified_ = false; }))
    return false;
  // The menus turn off even when nothing was modified. ShowCitation turns Edit and New back on,
  // and SetDetailViewState turns Open back on.
  for (const char* command : {"New", "Edit", "Open", "Save", "Delete", "Print"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

// Leaving the mode closes the result set and turns off the navigation menus. A declined save
// question keeps the screen in this mode.
bool frmOPDetail::QueryChangeMode() {
  if (!QuerySaveDetail()) return false;
  CloseQuietly(results_);
  for (const char* command : {"Next", "Prior", "Find", "Open", "Edit"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

void frmOPDetail::Form_Resize() {
  // Makes the layout recompute its geometry at once after lists and frames are shown or hidden.
  if (layout()) layout()->activate();
}

// Enter on a transaction row opens that transaction, and Enter on a citation row opens that
// citation. Any other event goes to ModeForm.
bool frmOPDetail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvDetail && OpenOrMoveOnAtEnter(watched, event, lvDetail, [this] { OpenSelectedTransaction(); }))
    return true;
  if (OpenOrMoveOnAtEnter(watched, event, lvCitations, [this] { OpenSelectedCitation(); })) return true;
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
