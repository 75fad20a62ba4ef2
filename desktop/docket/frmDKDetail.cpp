// The docket line screen (mode 23): the lines, their dispositions, defaulting and posting.
#include "desktop/docket/frmDKDetail.h"

#include <optional>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Format.h"
#include "common/MessageBox.h"
#include "common/Money.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/docket/DocketCitationView.h"
#include "desktop/docket/DocketKeys.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ToolTips.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"

namespace tw {
namespace {

enum Column { kLine, kBook, kSeq, kFirst, kLast, kOrdinance, kTag, kInvited, kDisposition, kDispPrinted };

// The disposition list's codes by position; position 0 ("<CHOOSE DISPOSITION>") is a blank.
const QString kCodes = QStringLiteral(" IJDEGHMLNR");

struct Disposition {
  const char* code;
  const char* entry;  // the list's text
  const char* descr;  // the description lists and letters show
};
constexpr Disposition kDispositions[] = {
    {"I", "Innocent", "Innocent"},
    {"J", "Innocent by Mail", "Innocent by Mail"},
    {"D", "Dismissed", "Dismissed"},
    {"E", "Dismissed w/Court Costs", "Dismissed w/Court Costs"},
    {"G", "Guilty", "Guilty"},
    {"H", "Guilty w/ Revised Fine", "Guilty w/Revised Fine"},
    {"M", "Guilty by Mail", "Guilty by Mail"},
    {"L", "Liable by Default (Never Responded)", "Liable by Default (Never Responded)"},
    {"N", "Liable by Default (Failed to Appear)", "Liable by Default (Failed to Appear)"},
    {"R", "Rescheduled", "Rescheduled"},
};

double Number(const QString& text) { return Val(Variant(text.toStdString())); }
/// A stored money column (ten-thousandths) as the panel shows it.
double Units(const Variant& value) { return Number(Text(value)) / 10000; }
QString Money(double units) { return Q(FormatFixed(units)); }

}  // namespace

QString DispositionDescr(const QString& code) {
  for (const Disposition& d : kDispositions)
    if (code == QLatin1String(d.code)) return QLatin1String(d.descr);
  return code;
}

bool IsLetterDisposition(const QString& code) {
  return code.size() == 1 && QStringLiteral("JMLNR").contains(code[0]);
}

frmDKDetail::frmDKDetail()
    : lvDetail(new QTreeWidget(this)),
      picDetail(new QWidget(this)),
      cboDisposition(new QComboBox(picDetail)),
      lOriginal(new QLabel(QStringLiteral("Original"), picDetail)),
      lRevised(new QLabel(QStringLiteral("Revised"), picDetail)),
      lFineAmt(new QLabel(QStringLiteral("Fine:"), picDetail)),
      lCourtCosts(new QLabel(QStringLiteral("Court:"), picDetail)),
      lTotalAmount(new QLabel(QStringLiteral("Total:"), picDetail)),
      mOrigFineAmt(new QLineEdit(picDetail)),
      mOrigCourtCosts(new QLineEdit(picDetail)),
      mOrigTotalAmount(new QLineEdit(picDetail)),
      mRevisedFineAmount(new QLineEdit(picDetail)),
      mRevisedCourtCosts(new QLineEdit(picDetail)),
      mRevisedTotalAmt(new QLineEdit(picDetail)),
      lCourtDate(new QLabel(QStringLiteral("New Date:"), picDetail)),
      dCourtDate(new QLineEdit(picDetail)),
      btnCourtDate(new QPushButton(QStringLiteral("..."), picDetail)),
      sRemarks(new QPlainTextEdit(picDetail)),
      Toolbar1(new QToolBar(this)) {
  const std::pair<QWidget*, const char*> names[] = {
      {lvDetail, "lvDetail"},
      {picDetail, "picDetail"},
      {cboDisposition, "cboDisposition"},
      {lOriginal, "lOriginal"},
      {lRevised, "lRevised"},
      {lFineAmt, "lFineAmt"},
      {lCourtCosts, "lCourtCosts"},
      {lTotalAmount, "lTotalAmount"},
      {mOrigFineAmt, "mOrigFineAmt"},
      {mOrigCourtCosts, "mOrigCourtCosts"},
      {mOrigTotalAmount, "mOrigTotalAmount"},
      {mRevisedFineAmount, "mRevisedFineAmount"},
      {mRevisedCourtCosts, "mRevisedCourtCosts"},
      {mRevisedTotalAmt, "mRevisedTotalAmt"},
      {lCourtDate, "lCourtDate"},
      {dCourtDate, "dCourtDate"},
      {btnCourtDate, "btnCourtDate"},
      {sRemarks, "sRemarks"},
      {Toolbar1, "Toolbar1"},
  };
  for (const auto& [widget, name] : names) widget->setObjectName(QLatin1String(name));
  // The boxes a clerk cannot edit are drawn in the button face, not white as the others.
  for (QLineEdit* box : {mOrigFineAmt, mOrigCourtCosts, mOrigTotalAmount, mRevisedTotalAmt}) {
    box->setReadOnly(true);
    QPalette face = box->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      face.setColor(group, QPalette::Base, face.color(group, QPalette::Button));
    box->setPalette(face);
  }

  struct Command {
    const char* caption;
    const char* tag;
  };
  // Defaulting and posting change every line of the docket and ask nothing first: they have
  // no access key, so no chord (nor a letter pressed once too often) reaches them. The clerk
  // Tabs to them and presses Enter or Space.
  for (const Command& c : {Command{"Default Rest", "DEFAULT"}, Command{"Post Docket", "POST"}}) {
    QAction* action = Toolbar1->addAction(QLatin1String(c.caption));
    action->setData(QLatin1String(c.tag));
    connect(action, &QAction::triggered, this, [this, tag = QLatin1String(c.tag)] { ToolbarClicked(tag); });
    auto* button = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(action));
    button->setObjectName(QString::fromLatin1(c.caption).remove(QLatin1Char(' ')));
    KeyToolButton(*button, QLatin1String(c.caption));
  }
  AddLetterButtons(*Toolbar1, [this](const QString& tag) { LettersClicked(tag); });

  lvDetail->setRootIsDecorated(false);
  lvDetail->setUniformRowHeights(true);
  lvDetail->setHeaderLabels({QStringLiteral("Line"), QStringLiteral("Book"), QStringLiteral("Seq"),
                             QStringLiteral("First"), QStringLiteral("Last"), QStringLiteral("Ordinance"),
                             QStringLiteral("Tag"), QStringLiteral("Invite Printed"), QStringLiteral("Disposition"),
                             QStringLiteral("Disp. Printed")});

  cboDisposition->addItem(QStringLiteral("<CHOOSE DISPOSITION>"));
  for (const Disposition& d : kDispositions) cboDisposition->addItem(QLatin1String(d.entry));

  // The amount grid: "Original" and "Revised" over two columns of boxes; "New Date:" shares
  // the fine row's place.
  auto* grid = new QGridLayout(picDetail);
  grid->addWidget(cboDisposition, 0, 0, 1, 4);
  grid->addWidget(lOriginal, 1, 1);
  grid->addWidget(lRevised, 1, 2);
  grid->addWidget(lFineAmt, 2, 0);
  grid->addWidget(mOrigFineAmt, 2, 1);
  grid->addWidget(mRevisedFineAmount, 2, 2);
  grid->addWidget(lCourtDate, 2, 0);
  grid->addWidget(dCourtDate, 2, 1, 1, 2);
  grid->addWidget(btnCourtDate, 2, 3);
  grid->addWidget(lCourtCosts, 3, 0);
  grid->addWidget(mOrigCourtCosts, 3, 1);
  grid->addWidget(mRevisedCourtCosts, 3, 2);
  grid->addWidget(lTotalAmount, 4, 0);
  grid->addWidget(mOrigTotalAmount, 4, 1);
  grid->addWidget(mRevisedTotalAmt, 4, 2);
  grid->addWidget(new QLabel(QStringLiteral("Remarks"), picDetail), 5, 0);
  grid->addWidget(sRemarks, 6, 0, 1, 4);

  citationView_ = DocketCitationView::InWindow(this, picWindow);
  auto* right = new QVBoxLayout;
  right->addWidget(picWindow, 1);
  right->addWidget(picDetail);
  auto* body = new QHBoxLayout;
  body->addWidget(lvDetail, 1);
  body->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Toolbar1);
  layout->addLayout(body, 1);

  connect(cboDisposition, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { ShowDispositionFields(); });
  connect(lvDetail, &QTreeWidget::itemClicked, this, [] { SetMenuState(QStringLiteral("Open"), true); });
  connect(lvDetail, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
  connect(btnCourtDate, &QPushButton::clicked, this, [this] {
    const std::optional<double> shown = DateOf(Variant(dCourtDate->text().toStdString()));
    const DateParts day = SplitDate(shown.value_or(Globals().RunDate));
    const std::optional<QDate> chosen =
        UI().DatePrompt(QDate(day.year, day.month, day.day), QStringLiteral("New Date"));
    if (chosen)
      dCourtDate->setText(Q(FormatDate(Variant::Date(DateSerial(chosen->year(), chosen->month(), chosen->day())))));
  });
  // Tab goes from the list to the toolbar's commands, then into the line's panel. Enter
  // never gets to the commands: in the panel it walks round the line's boxes, from the last
  // back to the first, so a run of Enters never carries edits to the list, whose opening
  // asks "Save changes?" with Yes by default; the line is saved by Save alone. On the list
  // Enter opens the row. The date button is no box: Enter passes it by.
  line_.Set({cboDisposition, mOrigFineAmt, mOrigCourtCosts, mOrigTotalAmount, mRevisedFineAmount, mRevisedCourtCosts,
             mRevisedTotalAmt, dCourtDate, sRemarks});
  line_.SetTyped([this] { return dirty_; });
  QWidget* previous = lvDetail;
  for (QAction* action : Toolbar1->actions())
    if (auto* button = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(action))) {
      setTabOrder(previous, button);
      previous = button;
    }
  setTabOrder(previous, cboDisposition);
  // A row reached by typing counts once the word typed has ended.
  connect(lvDetail, &QTreeWidget::itemSelectionChanged, this,
          [this] { TypedWord::AfterWord(*lvDetail, [this] { SyncOpen(); }); });
  for (QWidget* widget : findChildren<QWidget*>()) widget->installEventFilter(this);
  HidePanel();
  ShowDispositionFields();
}

frmDKDetail::~frmDKDetail() {
  // The list's last signals come while the form is already gone.
  lvDetail->disconnect(this);
}

void frmDKDetail::Form_Load() {
  generics_.AddControls(this);
  citationView_->TakeFont(picDetail->font());
  LoadToolTips(this);
}

bool frmDKDetail::QueryChangeMode() {
  if (!QuerySaveDocketLine()) return false;
  SetMenuState(QStringLiteral("Open"), false);  // the next screen has no row of this list
  if (lines_) lines_->Close();
  if (listed_) listed_->Close();
  lines_.reset();
  listed_.reset();
  HidePanel();
  letters_.End();
  return true;
}

void frmDKDetail::SetupModeData(const Variant& data) {
  QuerySaveDocketLine();
  EnableReprintDisposition(*Toolbar1, false);
  SetDocketLineEditState(1);
  HidePanel();
  // Mode data that is no docket number leaves the caption, the list and the toolbar as they are.
  const std::optional<double> number =
      data.isNumeric() ? std::optional<double>(Val(data)) : data.isString() ? ParseNumber(data.toText()) : std::nullopt;
  const std::optional<int32_t> docketNo = number ? num::TryWhole<int32_t>(*number) : std::nullopt;
  if (!docketNo) return;
  docketNo_ = *docketNo;
  SetMainCaption(QStringLiteral("Docket ") + QString::number(docketNo_));
  LoadDocketLines(QString());
  bool closed = true;
  if (listed_) {
    listed_->setFilter("");
    if (!listed_->Eof()) {
      listed_->MoveFirst();
      closed = Text(listed_->Fields("DocketStatus").Value()) == QLatin1String("C");
    }
  }
  Toolbar1->setVisible(!closed);
}

void frmDKDetail::NotifyMenu(const QString& command) {
  if (command == QLatin1String("Open")) OpenSelected();
  else if (command == QLatin1String("Save")) SaveDocketLine();
  else if (command == QLatin1String("Print")) PrintDocketReport(docketNo_);
  else if (command == QLatin1String("Find")) FindDocketLine();
  else if (command == QLatin1String("Next")) MoveSelection(true);
  else if (command == QLatin1String("Prior")) MoveSelection(false);
}

void frmDKDetail::DataChange(QWidget* changed) {
  if (changed == mRevisedFineAmount || changed == mRevisedCourtCosts) {
    // The sum in whole ten-thousandths, so 50 and 25.5 read 75.50 exactly; an amount no money
    // column holds gives no total (the save refuses it).
    const std::optional<int32_t> fine = money::TryFromTyped(S(mRevisedFineAmount->text()));
    const std::optional<int32_t> court = money::TryFromTyped(S(mRevisedCourtCosts->text()));
    FillingFields filling(*this);
    mRevisedTotalAmt->setText(fine && court ? Money((int64_t{*fine} + *court) / 10000.0) : QString());
  }
  if (IsFillingFields() || changed == mRevisedTotalAmt) return;
  dirty_ = true;
  SetMenuState(QStringLiteral("Save"), true);
}

void frmDKDetail::LoadDocketLines(const QString& find) {
  lvDetail->clear();
  if (lines_) lines_->Close();
  if (listed_) listed_->Close();
  Broker& broker = GetBroker();
  lines_ = broker.Request(bkrDocket_DocketNo, {Variant(docketNo_)}).as<ado::Recordset>();
  // Lines not read end the reading: a second wait would ask the clerk a second time.
  if (lines_)
    listed_ = broker.Request(bkrDocket_DocketNo_Ex, {Variant(docketNo_), Variant(find.toStdString())})
                  .as<ado::Recordset>();
  else
    listed_.reset();
  if (!lines_ || !listed_) {
    // The broker has said why; the list says that it was not read.
    ShowListNotRead(*lvDetail, QStringLiteral("The list of docket lines"));
    return;
  }
  FillListView(*lvDetail, *listed_,
               {"DocketLine", "Book", "Citation", "OwnerFName", "OwnerLName", "OrdinancePrint", "Tag",
                "InvitationDate", "LineStatus", "LetterPrinted"});
  for (int i = 0; i < lvDetail->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvDetail->topLevelItem(i);
    const QString code = item->text(kDisposition) == QLatin1String(" ") ? item->text(kDisposition)
                                                                         : item->text(kDisposition).trimmed();
    MarkRow(item, code, Number(item->text(kDispPrinted)) != 0);
  }
  AutoSizeColumns(*lvDetail);
  if (lvDetail->topLevelItemCount() > 0) {
    lvDetail->setCurrentItem(lvDetail->topLevelItem(0));
    if (lvDetail->isVisible()) lvDetail->setFocus();
  }
}

void frmDKDetail::MarkRow(QTreeWidgetItem* item, const QString& code, bool printed) const {
  item->setText(kDispPrinted, IsLetterDisposition(code) ? (printed ? QStringLiteral("Yes") : QStringLiteral("No"))
                                                        : QStringLiteral("--"));
  item->setText(kDisposition, DispositionDescr(code));
}

void frmDKDetail::ShowDispositionFields() {
  const int at = cboDisposition->currentIndex();
  const QChar code = at > 0 ? kCodes[at] : QChar();
  auto among = [&](const char* codes) { return !code.isNull() && QLatin1String(codes).contains(code); };
  const bool fine = among("GHMLN"), court = among("EGHMLN"), revised = among("H"), date = among("R");
  lFineAmt->setVisible(fine);
  mOrigFineAmt->setVisible(fine);
  lCourtCosts->setVisible(court);
  mOrigCourtCosts->setVisible(court);
  lTotalAmount->setVisible(fine && court);
  mOrigTotalAmount->setVisible(fine && court);
  lOriginal->setVisible(fine || court);
  lRevised->setVisible(revised);
  mRevisedFineAmount->setVisible(revised && fine);
  mRevisedCourtCosts->setVisible(revised && court);
  mRevisedTotalAmt->setVisible(fine && court && revised);
  lCourtDate->setVisible(date);
  dCourtDate->setVisible(date);
  btnCourtDate->setVisible(date);
}

void frmDKDetail::ShowDocketLine(const QString& rowText) {
  if (!listed_ || !lines_) return;
  // The picture draws in the panel's font as it is now: the font preferences may have
  // changed it since the form was loaded.
  citationView_->TakeFont(picDetail->font());
  citationView_->Prepare();
  const int32_t line = num::Long(Number(rowText));
  const std::string filter = "DocketLine  = " + std::to_string(line);
  listed_->setFilter(filter);
  if (listed_->Eof()) return;
  lines_->setFilter(filter);
  if (lines_->Eof()) {
    EnableReprintDisposition(*Toolbar1, false);
    return;
  }
  EnableReprintDisposition(*Toolbar1, IsLetterDisposition(Text(lines_->Fields("LineStatus").Value())) &&
                                          Number(Text(lines_->Fields("LetterPrinted").Value())) != 0);
  SetDocketLineEditState(4);
  picDetail->setVisible(true);
  picDetail->setEnabled(true);
  picWindow->setVisible(true);
  citationView_->Draw(*listed_);
  {
    FillingFields filling(*this);
    auto value = [&](const char* column) { return lines_->Fields(column).Value(); };
    const double origCourt = Units(value("OriginalCourtCharges")), origFine = Units(value("OriginalFineAmt"));
    const double revCourt = Units(value("RevisedCourtCharges")), revFine = Units(value("RevisedFineAmt"));
    mOrigCourtCosts->setText(Money(origCourt));
    mOrigFineAmt->setText(Money(origFine));
    mOrigTotalAmount->setText(Money(origCourt + origFine));
    mRevisedCourtCosts->setText(Money(revCourt));
    mRevisedFineAmount->setText(Money(revFine));
    mRevisedTotalAmt->setText(Money(revCourt + revFine));
    dCourtDate->setText(Q(FormatDate(value("RescheduleDate"))));
    const QString code = Text(value("LineStatus"));
    const int at = code.isEmpty() ? 1 : kCodes.indexOf(code) + 1;
    cboDisposition->setCurrentIndex(code.size() > 1 ? -1 : at - 1);
    sRemarks->setPlainText(Text(value("Remarks")));
    ShowDispositionFields();
    dirty_ = false;
    currentLine_ = line;
    SetMenuState(QStringLiteral("Delete"), false);
    SetMenuState(QStringLiteral("Save"), false);
    cboDisposition->setFocus();
  }
}

QTreeWidgetItem* frmDKDetail::RowOfLine(int32_t line) const {
  for (int i = 0; i < lvDetail->topLevelItemCount(); ++i)
    if (Number(lvDetail->topLevelItem(i)->text(kLine)) == line) return lvDetail->topLevelItem(i);
  return nullptr;
}

bool frmDKDetail::SaveDocketLine() {
  LeaveFieldForCommand();
  if (!lines_ || currentLine_ == 0) return false;
  // Every amount must fit its column before anything is written.
  struct Amount {
    const char* column;
    QLineEdit* box;
    const char* name;
  };
  const Amount amounts[] = {{"OriginalCourtCharges", mOrigCourtCosts, "Original Court"},
                            {"OriginalFineAmt", mOrigFineAmt, "Original Fine"},
                            {"RevisedCourtCharges", mRevisedCourtCosts, "Revised Court"},
                            {"RevisedFineAmt", mRevisedFineAmount, "Revised Fine"}};
  std::vector<int32_t> stored;
  for (const Amount& a : amounts) {
    const std::optional<int32_t> value = money::TryFromTyped(S(a.box->text()));
    if (!value) {
      UI().MsgBox(QStringLiteral("The ") + QLatin1String(a.name) + QStringLiteral(" amount is too large"), vbOKOnly,
                  QString());
      a.box->setFocus();
      return false;
    }
    stored.push_back(*value);
  }
  const QString dateText = dCourtDate->text().trimmed();
  const std::optional<double> date = DateOf(Variant(dateText.toStdString()));
  if (!dateText.isEmpty() && !date) {
    UI().MsgBox(QStringLiteral("Invalid Date"), vbOKOnly, QString());
    dCourtDate->setFocus();
    return false;
  }
  lines_->setFilter("DocketLine  = " + std::to_string(currentLine_));
  if (lines_->Eof()) {
    UI().MsgBox(QStringLiteral("Line ") + QString::number(currentLine_) + QStringLiteral(" no longer exists"),
                vbOKOnly, QString());
    return false;
  }
  const int at = cboDisposition->currentIndex();
  try {
    const std::string chosen = at < 0 ? std::string() : QString(kCodes[at]).toStdString();
    WriteChoice(*lines_, "LineStatus", *cboDisposition, Variant(chosen));
    for (size_t i = 0; i < stored.size(); ++i) lines_->Fields(amounts[i].column).setValue(Variant(stored[i]));
    lines_->Fields("Remarks").setValue(Variant(sRemarks->toPlainText().toStdString()));
    lines_->Fields("RescheduleDate").setValue(date ? Variant::Date(*date) : Variant::Null());
    lines_->Update();
  } catch (const std::exception& error) {
    // A refused line keeps nothing pending, or the next line opened (or Default Rest)
    // would write it; the panel keeps what the clerk typed.
    lines_->CancelUpdate();
    UI().MsgBox(QString::fromUtf8(error.what()), vbOKOnly, QString());
    return false;
  }
  // A code the list does not show (a rescheduled line's "O") stayed the line's: its row says so.
  const QString code = at < 0 ? Text(lines_->Fields("LineStatus").Value()).trimmed() : QString(kCodes[at]);
  const bool printed = Number(Text(lines_->Fields("LetterPrinted").Value())) != 0;
  if (QTreeWidgetItem* item = RowOfLine(currentLine_)) {
    item->setText(kLine, QString::number(currentLine_).rightJustified(4, QLatin1Char(' ')));
    MarkRow(item, code, printed);
    lvDetail->scrollToItem(item);
  }
  EnableReprintDisposition(*Toolbar1, IsLetterDisposition(code) && printed);
  dirty_ = false;
  SetMenuState(QStringLiteral("Save"), false);
  return true;
}

bool frmDKDetail::QuerySaveDocketLine() {
  if (dirty_ &&
      !AskSaveChanges(QStringLiteral("Docket"), [this] { return SaveDocketLine(); }, [this] { dirty_ = false; }))
    return false;
  for (const char* item : {"New", "Edit", "Open", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QLatin1String(item), false);
  // A row the list still draws selected opens with Open, as it does with Enter.
  SyncOpen();
  return true;
}

void frmDKDetail::SyncOpen() { SetMenuState(QStringLiteral("Open"), ListDrawsRowSelected(*lvDetail)); }

void frmDKDetail::SetDocketLineEditState(int32_t state) {
  editState_ = state;
  lvDetail->setVisible(true);
  SetMenuState(QStringLiteral("New"), false);
  for (const char* item : {"Next", "Prior", "Find", "Print"}) SetMenuState(QLatin1String(item), true);
}

void frmDKDetail::HidePanel() {
  picDetail->hide();
  picWindow->hide();
}

void frmDKDetail::OpenSelected() {
  QTreeWidgetItem* item = lvDetail->currentItem();
  if (!item || !QuerySaveDocketLine()) return;
  ShowDocketLine(item->text(kLine));
}

void frmDKDetail::MoveSelection(bool next) {
  if (!StepSelection(*lvDetail, next)) return;
  if (picDetail->isVisible()) OpenSelected();
  else SetMenuState(QStringLiteral("Open"), true);
}

void frmDKDetail::FindDocketLine() {
  if (!QuerySaveDocketLine()) return;
  SetDocketLineEditState(1);
  const std::optional<QString> text = UI().InputBox(QStringLiteral("Find"), QStringLiteral("Docket"), QString());
  HidePanel();
  LoadDocketLines(text.value_or(QString()).trimmed().toUpper().trimmed());
}

void frmDKDetail::ToolbarClicked(const QString& tag) {
  if (tag == QLatin1String("DEFAULT")) {
    const int32_t defaulted = DefaultUndisposedLines();
    // Defaulted lines are stored: a wait for another program in the reading that follows says
    // so, with Retry for that reading alone, never that nothing was saved.
    std::optional<ado::StoredBeforeWait> stored;
    if (defaulted > 0)
      stored.emplace(std::to_string(defaulted) + (defaulted == 1 ? " line is" : " lines are") +
                         " defaulted to Liable by Default (Never Responded), but the list of docket lines was not "
                         "read again",
                     "Retry reads it now; Cancel leaves it unread.", "Default Rest");
    LoadDocketLines(QString());
  } else if (tag == QLatin1String("POST")) {
    if (!PostDocket()) return;
    // A posted docket is neither defaulted nor posted again from this screen.
    Toolbar1->setVisible(false);
    const std::string posted = "docket " + std::to_string(docketNo_) + " is posted";
    if (dirty_) {
      // The line's edits are asked about before the docket list is read, each step's wait
      // telling its own part.
      const ado::StoredBeforeWait stored(posted + ", but your changes to line " + std::to_string(currentLine_) +
                                         " were not saved");
      if (!QuerySaveDocketLine()) return;
    }
    const ado::StoredBeforeWait stored(posted + ", but the list of dockets was not read",
                                       "Retry reads it now; Cancel leaves it unread.", "Post Docket");
    ChangeMode(22);
  }
}

int32_t frmDKDetail::DefaultUndisposedLines() {
  if (!lines_) return 0;
  int32_t count = 0;
  QString failure;
  {
    // Every undisposed line becomes "L", or none does. A begin refused (the database replaced
    // under the program) is told as any failure.
    std::optional<BrokerTransaction> transaction;
    try {
      transaction.emplace(GetBroker());
      // One walk over the lines: filtering again after every update would read the whole
      // list once per line.
      lines_->setFilter("");
      ado::Field& status = lines_->Fields("LineStatus");
      const Variant defaulted("L");
      for (; !lines_->Eof(); lines_->MoveNext()) {
        if (!status.Value().isNull()) continue;
        status.setValue(defaulted);
        lines_->Update();
        ++count;
      }
      transaction->Commit();
    } catch (const std::exception& error) {
      // The refused row's edit is dropped with the transaction, and the lines are read
      // again below (the button reloads them).
      lines_->CancelUpdate();
      if (transaction) transaction->Rollback();
      failure = QString::fromUtf8(error.what());
    }
  }
  lines_->setFilter("");
  if (!lines_->Eof()) lines_->MoveFirst();
  HidePanel();
  if (!failure.isEmpty()) {
    UI().MsgBox(failure, vbOKOnly, QString());
    return 0;
  }
  UI().MsgBox(QString::number(count) + QStringLiteral(" Detail lines updated"), vbOKOnly, QString());
  return count;
}

bool frmDKDetail::PostDocket() {
  if (!lines_) return false;
  lines_->setFilter("LineStatus = null");
  if (!lines_->Eof()) {
    const QString line = Text(lines_->Fields("DocketLine").Value());
    lines_->setFilter("");
    UI().MsgBox(QStringLiteral("At least one line does not have the disposition specified (see line # ") + line +
                    QStringLiteral(")"),
                vbOKOnly, QString());
    return false;
  }
  lines_->setFilter("");
  GetBroker().Request(bkrDocket_Post, {Variant(docketNo_)});
  // The request answers nothing after a post and after a refusal alike. The post is one
  // transaction: a refusal or a failure has told its box and stored nothing, and a request
  // that told no box has posted. Nothing is read back: a read after the post could only wait.
  return LastRequestFailure().empty();
}

void frmDKDetail::PrintDocketReport(int32_t docketNo) {
  QString printer;
  int16_t bin = 0;  // the report prints on the printer's own bin
  clsPrtAssign().GetAssignment(QStringLiteral("REPORT"), printer, bin);
  std::unique_ptr<rpt::IReport> report = rpt::CreateReport("RptDocket");
  if (!report) return;
  // The report borrows the program's broker; it never owns it.
  report->Init(std::shared_ptr<Broker>(std::shared_ptr<Broker>(), &GetBroker()));
  const Variant device = rpt::AssignedDevice(printer.toStdString());
  const QString subtitle =
      LookupVernacular(eVenCitation) + QStringLiteral(" Submitted to ") + LookupVernacular(eVenCourt);
  report->Setup(device, Variant(LookupAgencyName()), Variant(subtitle.toStdString()), Variant(), Variant());
  report->Begin(true, {Variant(docketNo)});
}

void frmDKDetail::LettersClicked(const QString& tag) {
  const auto command = LetterCommand(tag);
  if (!command || !lines_) return;
  int32_t line = 0;
  if (command->second) {
    QTreeWidgetItem* item = lvDetail->currentItem();
    if (!item || !item->isSelected()) return;
    line = num::Long(Number(item->text(kLine)));
  } else {
    SetDocketLineEditState(1);
    HidePanel();
  }
  const std::string stamped = letters_.Walk(command->first, *lines_, docketNo_, line);
  // The stamps are stored: a wait for another program as the lines are read again says so, with
  // Retry for that reading alone.
  std::optional<ado::StoredBeforeWait> stored;
  if (!stamped.empty())
    stored.emplace(stamped + ", but the list of docket lines was not read again",
                   "Retry reads it now; Cancel leaves it unread.",
                   command->first == LetterWalk::Invitations ? "Invite Letters" : "Disposition Letters");
  LoadDocketLines(QString());
}

bool frmDKDetail::eventFilter(QObject* watched, QEvent* event) {
  // Enter moves on from the remarks too: the box takes no line breaks from the keyboard.
  if (line_.MoveOnAtEnter(watched, event)) return true;
  if (OpenOrMoveOnAtEnter(watched, event, lvDetail, [this] { OpenSelected(); })) return true;
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
