// The docket list screen (mode 22) with creation, rescheduling and release of dockets.
#include "desktop/docket/frmDKDocket.h"

#include <cfenv>
#include <cmath>
#include <iterator>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/docket/DocketKeys.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ToolTips.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {
namespace {

// What Retry does in the box of a list read after stored work.
constexpr const char* kReadListAgain = "Retry reads it now; Cancel leaves it unread.";
constexpr int32_t kFutureCourtRequest = 11;  // list 103's element: days ahead a trial may be asked for
constexpr int kClosedYears = 10;
constexpr int kRoomJudgeWidth = 40;     // the longest room or judge the docket columns hold
enum Column { kNumber, kDate, kTime, kRoom, kJudge, kRescheduled };


/// The value of a text's leading number, as the clerk's entries are read.
double LeadingNumber(const QString& text) { return num::TypedNumber(text.toStdString()); }

/// "DocketNo = N" for a docket number shown on the screen.
std::string DocketFilter(const QString& number) { return "DocketNo = " + std::to_string(num::Long(LeadingNumber(number))); }

/// Rounds halves to the even neighbour, as every court time entry is rounded.
double RoundEven(double value) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(mode);
  return rounded;
}

QDate QDateOf(double serial) {
  const DateParts parts = SplitDate(serial);
  return QDate(parts.year, parts.month, parts.day);
}

double SerialOf(const QDate& date) { return DateSerial(date.year(), date.month(), date.day()); }

/// The rows of a recordset (the recordset is left at its end).
int32_t CountRows(const std::shared_ptr<ado::Recordset>& rows) {
  if (!rows) return 0;
  int32_t count = 0;
  for (; !rows->Eof(); rows->MoveNext()) ++count;
  rows->Close();
  return count;
}

QString PadLeft(const QString& text, int width) { return text.rightJustified(width, QLatin1Char(' '), false); }

}  // namespace

double CourtTimeOfText(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  const QString first = parts.value(0);
  const QString second = parts.value(1);
  const double hours = LeadingNumber(first);
  double t = 0;
  if (second.isEmpty()) {
    // "930" is hours and minutes run together; "9" and "9.5" are hours.
    t = hours > 100 ? RoundEven(hours) : RoundEven(hours * 100);
  } else {
    // fmod keeps the dividend's sign, as mod does.
    t = std::fmod(RoundEven(hours), 100) * 100 + std::fmod(RoundEven(LeadingNumber(second)), 100);
  }
  if (text.contains(QLatin1Char('P'), Qt::CaseInsensitive) && t < 1200) t += 1200;
  return t;
}

bool CourtTimeAccepted(double hhmm) {
  return hhmm <= 0 || (hhmm >= 600 && hhmm <= 2200 && std::fmod(hhmm, 100) <= 59);
}

QString CourtTimeText(const Variant& hhmm) {
  const std::optional<int16_t> time = num::TryWhole<int16_t>(Val(hhmm));
  return time && *time != 0 ? Q(FormatTime(Variant(*time))) : QString();
}

frmDKDocket::frmDKDocket()
    : cboDocket(new QComboBox(this)),
      lvDocket(new QTreeWidget(this)),
      picDetails(new QWidget(this)),
      nCode(new QLineEdit(picDetails)),
      dCourtDate(new QLineEdit(picDetails)),
      btnCourtDate(new QPushButton(QStringLiteral("..."), picDetails)),
      cCourtTime(new QLineEdit(picDetails)),
      cRoom(new QLineEdit(picDetails)),
      cJudge(new QLineEdit(picDetails)),
      cboDocketStatus(new QComboBox(picDetails)),
      dRescheduleDate(new QLineEdit(picDetails)),
      nRescheduleDocket(new QLineEdit(picDetails)) {
  auto name = [](QWidget* widget, const char* objectName) { widget->setObjectName(QLatin1String(objectName)); };
  name(cboDocket, "cboDocket");
  name(lvDocket, "lvDocket");
  name(picDetails, "picDetails");
  name(nCode, "nCode");
  name(dCourtDate, "dCourtDate");
  name(btnCourtDate, "btnCourtDate");
  name(cCourtTime, "cCourtTime");
  name(cRoom, "cRoom");
  name(cJudge, "cJudge");
  name(cboDocketStatus, "cboDocketStatus");
  name(dRescheduleDate, "dRescheduleDate");
  name(nRescheduleDocket, "nRescheduleDocket");

  auto* toolbar = new QToolBar(picDetails);
  toolbar->setObjectName(QStringLiteral("Toolbar1"));
  auto button = [&](const char* caption, const char* tag) {
    QAction* action = toolbar->addAction(QLatin1String(caption));
    action->setData(QLatin1String(tag));
    auto* widget = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    widget->setObjectName(QLatin1String("btn") + QLatin1String(caption));
    connect(action, &QAction::triggered, this, [this, tag] { ToolbarClicked(QLatin1String(tag)); });
    return widget;
  };
  btnDetails = button("Details", "DETAILS");
  btnReschedule = button("Reschedule", "RESCHEDULE");
  btnRelease = button("Release", "RELEASE");
  // Letters the menu bar leaves free, and none of them is a key of the line screen Details
  // opens: a key pressed twice changes nothing unseen.
  KeyToolButton(*btnDetails, QStringLiteral("Deta&ils"));
  KeyToolButton(*btnReschedule, QStringLiteral("&Reschedule"));
  KeyToolButton(*btnRelease, QStringLiteral("Re&lease"));

  lvDocket->setRootIsDecorated(false);
  lvDocket->setUniformRowHeights(true);
  lvDocket->setHeaderLabels({QStringLiteral("DocketNo"), QStringLiteral("Date"), QStringLiteral("Time"),
                             QStringLiteral("Room"), QStringLiteral("Judge"), QStringLiteral("Rescheduled")});
  nCode->setReadOnly(true);
  // A room or a judge holds up to 40 characters: wide enough to read one whole.
  for (QLineEdit* box : {cRoom, cJudge}) {
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * kRoomJudgeWidth);
    box->setMaxLength(kRoomJudgeWidth);
  }
  btnCourtDate->setFixedWidth(btnCourtDate->fontMetrics().horizontalAdvance(QStringLiteral("...")) * 3);
  cboDocketStatus->addItems({QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Closed")});

  auto* grid = new QGridLayout(picDetails);
  int row = 0;
  auto field = [&](const char* label, QWidget* box, QWidget* beside = nullptr) {
    grid->addWidget(new QLabel(QLatin1String(label), picDetails), row, 0);
    grid->addWidget(box, row, 1, 1, beside ? 1 : 2);
    if (beside) grid->addWidget(beside, row, 2);
    ++row;
  };
  grid->addWidget(toolbar, row++, 0, 1, 3);
  field("Docket No:", nCode);
  field("Court Date:", dCourtDate, btnCourtDate);
  field("Time:", cCourtTime);
  field("Room:", cRoom);
  field("Judge:", cJudge);
  field("Status:", cboDocketStatus);
  field("New Date:", dRescheduleDate);
  field("New Docket:", nRescheduleDocket);
  grid->setRowStretch(row, 1);

  auto* left = new QVBoxLayout;
  left->addWidget(cboDocket);
  left->addWidget(lvDocket, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addWidget(picDetails);

  // Another list hides the header: its typed work is asked about first, as opening another
  // row asks; Cancel keeps the list, the header and the keyboard where they are.
  OnComboChoice(*cboDocket, [this] { ListChoiceClicked(); }, [this] { return QuerySaveDocket(); });
  connect(lvDocket, &QTreeWidget::itemClicked, this, [] { SetMenuState(QStringLiteral("Open"), true); });
  connect(lvDocket, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
  connect(btnCourtDate, &QPushButton::clicked, this, [this] {
    const std::optional<double> shown = DateOf(Variant(dCourtDate->text().toStdString()));
    const std::optional<QDate> chosen =
        UI().DatePrompt(QDateOf(shown.value_or(Globals().RunDate)), QStringLiteral("Court Date"));
    if (chosen) dCourtDate->setText(Q(FormatDate(Variant::Date(SerialOf(*chosen)))));
  });
  // Tab goes from the list to the header's commands, then through its boxes. Enter never
  // gets to the commands: in the header it walks round the boxes, from the last back to the
  // first, so a run of Enters never carries edits to the list, whose opening asks "Save
  // changes?" with Yes by default; the header is saved by Save alone. From the list choice
  // Enter moves on to the list, and on the list it opens the row; with typed header work it
  // goes from the list choice into the header instead.
  QWidget* order[] = {cboDocket, lvDocket, btnDetails, btnReschedule, btnRelease, nCode, dCourtDate, btnCourtDate,
                      cCourtTime, cRoom, cJudge, cboDocketStatus, dRescheduleDate, nRescheduleDocket};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  header_.Set({nCode, dCourtDate, cCourtTime, cRoom, cJudge, cboDocketStatus, dRescheduleDate, nRescheduleDocket});
  header_.SetTyped([this] { return dirty_; });
  listFocus_ = lvDocket->focusPolicy();
  // A row reached by typing counts once the word typed has ended.
  connect(lvDocket, &QTreeWidget::itemSelectionChanged, this,
          [this] { TypedWord::AfterWord(*lvDocket, [this] { SyncOpen(); }); });
  for (QWidget* widget : findChildren<QWidget*>()) widget->installEventFilter(this);
  picDetails->hide();
}

frmDKDocket::~frmDKDocket() {
  // The list's last signals come while the form is already gone.
  lvDocket->disconnect(this);
}

void frmDKDocket::Form_Load() {
  SetComboDropHeight(*cboDocket, 500);
  generics_.AddControls(this);
  LoadToolTips(this);
}

bool frmDKDocket::QueryChangeMode() {
  if (!QuerySaveDocket()) return false;
  SetMenuState(QStringLiteral("Open"), false);  // the next screen has no row of this list
  if (dockets_) dockets_->Close();
  dockets_.reset();
  return true;
}

void frmDKDocket::SetupModeData(const Variant&) {
  QuerySaveDocket();
  SetDocketEditState(0);
  findText_.clear();
  cboDocket->clear();
  cboDocket->addItem(QStringLiteral("New Dockets"));
  cboDocket->addItem(QStringLiteral("Open Dockets"));
  const int year = SplitDate(Globals().RunDate).year;
  for (int i = 0; i < kClosedYears; ++i)
    cboDocket->addItem(QStringLiteral("Closed Dockets - ") + QString::number(year - i), year - i);
  cboDocket->setCurrentIndex(0);
  ListChoiceClicked();
  // The new dockets not read, the open ones are not looked for in their place.
  if (listRead_ && !lvDocket->currentItem()) {
    cboDocket->setCurrentIndex(1);
    ListChoiceClicked();
  }
}

void frmDKDocket::NotifyMenu(const QString& command) {
  if (command == QLatin1String("New")) CreateDocket();
  else if (command == QLatin1String("Open")) OpenSelected();
  else if (command == QLatin1String("Save")) SaveDocket();
  else if (command == QLatin1String("Find")) FindDocket();
  else if (command == QLatin1String("Next")) MoveSelection(true);
  else if (command == QLatin1String("Prior")) MoveSelection(false);
}

void frmDKDocket::DataChange(QWidget* changed) {
  if (changed == nCode || changed == cboDocket || IsFillingFields()) return;
  dirty_ = true;
  SetMenuState(QStringLiteral("Save"), true);
}

void frmDKDocket::ListChoiceClicked() {
  picDetails->hide();
  LoadDocketList();
  SetDocketEditState(1);
}

bool frmDKDocket::LoadDocketList() {
  const int choice = cboDocket->currentIndex();
  Variant status("N");
  Variant from = Variant::Date(0);
  Variant thru = Variant::Date(0);
  if (choice == 1) {
    status = Variant("O");
  } else if (choice >= 2) {
    const int year = cboDocket->itemData(choice).toInt();
    status = Variant("C");
    from = Variant::Date(DateSerial(year, 1, 1));
    thru = Variant::Date(DateSerial(year, 12, 31));
  }
  lvDocket->clear();
  if (dockets_) dockets_->Close();
  dockets_ = GetBroker().Request(bkrDocket_Status, {status, from, thru}).as<ado::Recordset>();
  listRead_ = dockets_ != nullptr;
  if (!dockets_) {
    // The broker has said why; the list says that it was not read, and nothing moves through it.
    ShowListNotRead(*lvDocket, QStringLiteral("The list of dockets"));
    for (const char* item : {"Next", "Prior"}) SetMenuState(QLatin1String(item), false);
    FocusList();
    return false;
  }
  FillListView(*lvDocket, *dockets_,
               {"DocketNo", "CourtDate", "CourtTime", "CourtRoom", "Judge", "RescheduleDate"});
  for (int i = lvDocket->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* item = lvDocket->topLevelItem(i);
    if (LeadingNumber(item->text(kTime)) != 0) item->setText(kTime, CourtTimeText(Variant(S(item->text(kTime)))));
    // Find narrows the list to the dockets whose number, room or judge holds the text.
    if (!findText_.isEmpty()) {
      bool found = false;
      for (int column : {kNumber, kRoom, kJudge})
        found = found || item->text(column).contains(findText_, Qt::CaseInsensitive);
      if (!found) delete lvDocket->takeTopLevelItem(i);
    }
  }
  AutoSizeColumns(*lvDocket);
  if (lvDocket->topLevelItemCount() > 0) lvDocket->setCurrentItem(lvDocket->topLevelItem(0));
  for (const char* item : {"Next", "Prior"}) SetMenuState(QLatin1String(item), editState_ != 0);
  FocusList();
  return true;
}

void frmDKDocket::FocusList() {
  // An empty list shows no sign of the focus: it is no stop of the keyboard, and the list
  // choice holds the keyboard in its place.
  const bool rows = lvDocket->topLevelItemCount() > 0;
  lvDocket->setFocusPolicy(rows ? listFocus_ : Qt::NoFocus);
  QWidget* target = rows ? static_cast<QWidget*>(lvDocket) : cboDocket;
  if (target->isVisible() && (rows || lvDocket->hasFocus() || !FocusIsShown())) target->setFocus();
}

bool frmDKDocket::FocusIsShown() const {
  const QWidget* focused = QApplication::focusWidget();
  return focused && focused->isVisible() && isAncestorOf(focused) &&
         !(focused == lvDocket && lvDocket->topLevelItemCount() == 0);
}

void frmDKDocket::SyncOpen() { SetMenuState(QStringLiteral("Open"), ListDrawsRowSelected(*lvDocket)); }

void frmDKDocket::ShowDocket(const QString& number) {
  if (!dockets_) return;
  dockets_->setFilter(DocketFilter(number));
  if (dockets_->Eof()) {
    dockets_->setFilter("");
    return;
  }
  SetDocketEditState(4);
  picDetails->show();
  picDetails->setEnabled(true);
  {
    FillingFields filling(*this);
    auto value = [&](const char* column) { return dockets_->Fields(column).Value(); };
    auto text = [&](const char* column) { return Text(value(column)); };
    nCode->setText(number.trimmed());
    dCourtDate->setText(Q(FormatDate(value("CourtDate"))));
    cCourtTime->setText(CourtTimeText(value("CourtTime")));
    cJudge->setText(text("Judge"));
    nRescheduleDocket->setText(text("RescheduleDocket"));
    // The reschedule date shows as the column gives it, not reformatted.
    dRescheduleDate->setText(text("RescheduleDate"));
    cRoom->setText(text("CourtRoom"));
    // A text longer than its box shows its beginning.
    for (QLineEdit* box : {cRoom, cJudge}) box->setCursorPosition(0);
    const QString status = text("DocketStatus").left(1);
    int index = -1;
    for (int i = 0; i < cboDocketStatus->count() && !status.isEmpty(); ++i)
      if (cboDocketStatus->itemText(i).startsWith(status)) {
        index = i;
        break;
      }
    cboDocketStatus->setCurrentIndex(index);
    const bool isNew = status == QLatin1String("N");
    const bool closed = status == QLatin1String("C");
    btnCourtDate->setVisible(isNew);
    // A tool bar shows a button by its action: hiding the button alone lasts until its next layout.
    btnRelease->defaultAction()->setVisible(isNew);
    btnReschedule->defaultAction()->setVisible(!isNew && !closed);
    btnDetails->defaultAction()->setVisible(true);
  }
  dockets_->setFilter("");
  dirty_ = false;
  SetMenuState(QStringLiteral("Save"), false);
  SetMenuState(QStringLiteral("Delete"), false);
}

QTreeWidgetItem* frmDKDocket::RowOfShownDocket() const {
  const QString shown = nCode->text().trimmed();
  for (int i = 0; i < lvDocket->topLevelItemCount(); ++i)
    if (lvDocket->topLevelItem(i)->text(kNumber).trimmed() == shown) return lvDocket->topLevelItem(i);
  return nullptr;
}

bool frmDKDocket::SaveDocket() {
  LeaveFieldForCommand();
  // A time beyond the column's 16-bit range is refused before it is judged reasonable.
  const std::optional<int16_t> t = num::TryWhole<int16_t>(CourtTimeOfText(cCourtTime->text()));
  if (!t) {
    UI().MsgBox(Q(num::OverflowText()), vbOKOnly, QString());
    cCourtTime->setFocus();
    return false;
  }
  if (!CourtTimeAccepted(*t)) {
    UI().MsgBox(QStringLiteral("Court time must be reasonable, if specified."), vbOKOnly, QStringLiteral("Error"));
    cCourtTime->setFocus();
    return false;
  }
  if (dCourtDate->text().trimmed().isEmpty()) {
    UI().MsgBox(QStringLiteral("Court Date Required"), vbOKOnly, QString());
    dCourtDate->setFocus();
    return false;
  }
  const std::optional<double> courtDate = DateOf(Variant(dCourtDate->text().toStdString()));
  if (!courtDate) {
    UI().MsgBox(QStringLiteral("Invalid Court Date"), vbOKOnly, QString());
    dCourtDate->setFocus();
    return false;
  }
  const QString movedOnText = dRescheduleDate->text().trimmed();
  const std::optional<double> movedOn = DateOf(Variant(movedOnText.toStdString()));
  if (!movedOnText.isEmpty() && !movedOn) {
    UI().MsgBox(QStringLiteral("Invalid Date"), vbOKOnly, QString());
    dRescheduleDate->setFocus();
    return false;
  }
  const int32_t docketNo = num::Long(LeadingNumber(nCode->text()));
  const std::string key = DocketFilter(nCode->text());
  // The header belongs to the docket its number shows, listed or not: a list switched while
  // the edits were pending no longer holds it, so that one docket is read again by its number.
  std::shared_ptr<ado::Recordset> row = dockets_;
  if (row) row->setFilter(key);
  if (!row || row->Eof()) {
    if (row) row->setFilter("");
    row = GetBroker().Request(bkrDocket_Header, {Variant(docketNo)}).as<ado::Recordset>();
    if (!row) return false;
    if (row->Eof()) {
      UI().MsgBox(QStringLiteral("Docket ") + nCode->text().trimmed() + QStringLiteral(" no longer exists"),
                  vbOKOnly, QString());
      return false;
    }
  }
  try {
    row->Fields("CourtRoom").setValue(Variant(cRoom->text().toStdString()));
    row->Fields("CourtDate").setValue(Variant::Date(*courtDate));
    row->Fields("CourtTime").setValue(Variant(*t));
    row->Fields("Judge").setValue(Variant(cJudge->text().toStdString()));
    const int32_t movedTo = num::Long(LeadingNumber(nRescheduleDocket->text()));
    row->Fields("RescheduleDocket").setValue(movedTo > 0 ? Variant(movedTo) : Variant::Null());
    row->Fields("RescheduleDate").setValue(movedOn ? Variant::Date(*movedOn) : Variant::Null());
    WriteChoice(*row, "DocketStatus", *cboDocketStatus, Variant(cboDocketStatus->currentText().left(1).toStdString()));
    row->Update();
  } catch (const std::exception& error) {
    // The refused edit is dropped before the rows move: moving would write what was set.
    row->CancelUpdate();
    row->setFilter("");
    UI().MsgBox(QString::fromUtf8(error.what()), vbOKOnly, QString());
    return false;
  }
  row->setFilter("");
  if (QTreeWidgetItem* item = RowOfShownDocket()) {
    item->setText(kNumber, PadLeft(nCode->text().trimmed(), 4));
    item->setText(kDate, dCourtDate->text());
    item->setText(kTime, PadLeft(cCourtTime->text(), 4));
    item->setText(kRoom, cRoom->text());
    item->setText(kJudge, cJudge->text());
    lvDocket->scrollToItem(item);
  }
  dirty_ = false;
  SetMenuState(QStringLiteral("Save"), false);
  return true;
}

bool frmDKDocket::QuerySaveDocket() {
  if (dirty_ && !AskSaveChanges(QStringLiteral("Docket"), [this] { return SaveDocket(); }, [this] { dirty_ = false; }))
    return false;
  SetMenuState(QStringLiteral("New"), true);
  for (const char* item : {"Edit", "Open", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QLatin1String(item), false);
  // A row the list still draws selected opens with Open, as it does with Enter.
  SyncOpen();
  return true;
}

void frmDKDocket::SetDocketEditState(int32_t state) {
  editState_ = state;
  lvDocket->setVisible(state != 0);
  if (state == 1) picDetails->setEnabled(false);
  if (state == 4) {
    picDetails->setEnabled(true);
    nCode->setEnabled(false);
    cboDocketStatus->setEnabled(false);
  }
  SetMenuState(QStringLiteral("New"), true);
  SetMenuState(QStringLiteral("Find"), state != 0);
  for (const char* item : {"Next", "Prior"}) SetMenuState(QLatin1String(item), state != 0 && listRead_);
  if (state == 0)
    for (const char* item : {"Delete", "Print"}) SetMenuState(QLatin1String(item), false);
  SyncOpen();
}

void frmDKDocket::OpenSelected() {
  QTreeWidgetItem* item = lvDocket->currentItem();
  if (!item || !QuerySaveDocket()) return;
  ShowDocket(item->text(kNumber).trimmed());
}

void frmDKDocket::MoveSelection(bool next) {
  if (!StepSelection(*lvDocket, next)) return;
  if (picDetails->isVisible()) OpenSelected();
  else SetMenuState(QStringLiteral("Open"), true);
}

void frmDKDocket::FindDocket() {
  if (!QuerySaveDocket()) return;
  SetDocketEditState(1);
  const std::optional<QString> text = UI().InputBox(QStringLiteral("Find"), QStringLiteral("Docket"), QString());
  findText_ = text.value_or(QString()).trimmed().toUpper();
  picDetails->hide();
  LoadDocketList();
  findText_.clear();
}

void frmDKDocket::ToolbarClicked(const QString& tag) {
  // The box being edited is left (its clean-up runs); a button pressed from the keyboard
  // keeps it, so a Details that "Save changes?" cancels leaves Enter on Details.
  LeaveFieldForCommand();
  if (tag == QLatin1String("RESCHEDULE")) RescheduleDocket();
  else if (tag == QLatin1String("RELEASE")) ReleaseDocket();
  else if (tag == QLatin1String("DETAILS")) ChangeMode(23, Variant(num::Long(LeadingNumber(nCode->text()))));
}

bool frmDKDocket::eventFilter(QObject* watched, QEvent* event) {
  if (header_.MoveOnAtEnter(watched, event)) return true;
  if (OpenOrMoveOnAtEnter(watched, event, lvDocket, [this] { OpenSelected(); })) return true;
  return ModeForm::eventFilter(watched, event);
}

void frmDKDocket::CreateDocket() {
  if (!QuerySaveDocket()) return;
  // Ending without a new docket leaves the screen as it was: its commands on again and the
  // keyboard on a widget the clerk sees, also after a box.
  auto unchanged = [this] {
    SetDocketEditState(editState_);
    FocusList();
  };
  Broker& broker = GetBroker();
  int32_t future = 0;
  if (auto limit = broker.Request(bkrConfig_Get_Value, {Variant(eCfgDays), Variant(kFutureCourtRequest)}).as<ObjVal>())
    future = limit->Value().isNull() || limit->Value().isEmpty() ? 0 : limit->Value().toInteger();
  const std::optional<QDate> chosen = UI().DatePrompt(QDateOf(Globals().RunDate), QStringLiteral("Court Date"));
  if (!chosen) return unchanged();
  const double today = Globals().RunDate;
  const int32_t past =
      CountRows(broker.Request(bkrCitation_Past_Requested, {Variant::Date(today)}).as<ado::Recordset>());
  const int32_t far = future == 0 ? 0
                                  : CountRows(broker.Request(bkrCitation_Future_Requested,
                                                             {Variant::Date(today + future)})
                                                  .as<ado::Recordset>());
  if (past > 0 || far != 0) {
    QString text = LookupVernacular(eVenCourt) + QStringLiteral(" request problems detected. \r\n");
    if (past != 0) text += QString::number(past) + QStringLiteral(" requests in the past\r\n");
    if (far != 0) text += QString::number(far) + QStringLiteral(" scheduled too far into the future\r\n");
    text += QStringLiteral("Please correct these before continuing");
    UI().MsgBox(text, vbOKOnly, QString());
    return unchanged();
  }
  auto created = broker.Request(bkrDocket_Create, {Variant::Date(SerialOf(*chosen))}).as<ObjVal>();
  if (!created) return unchanged();  // the broker has said why
  const int32_t number = created->Value().toLong();
  if (number == 0) {
    UI().MsgBox(QStringLiteral("No Citations ready for Docket"), vbOKOnly, QString());
    return unchanged();
  }
  // The docket is stored: a wait for another program while the list is read says so.
  const ado::StoredBeforeWait stored("docket " + std::to_string(number) +
                                         " is created, but the list of dockets was not read again",
                                     kReadListAgain, "New Docket");
  cboDocket->setCurrentIndex(0);
  ListChoiceClicked();
  ShowDocket(QString::number(number));
  lvDocket->setCurrentItem(RowOfShownDocket());
}

void frmDKDocket::RescheduleDocket() {
  const std::optional<double> shown = DateOf(Variant(dCourtDate->text().toStdString()));
  const std::optional<QDate> chosen =
      UI().DatePrompt(QDateOf(shown.value_or(Globals().RunDate)), QStringLiteral("New Court Date"));
  if (!chosen) return;
  const int32_t oldNo = num::Long(LeadingNumber(nCode->text()));
  const bool edited = dirty_;
  const bool saved = SaveDocket();  // a refused save has said why; the move goes on
  std::shared_ptr<ObjVal> moved;
  {
    // Edits saved first stay saved whatever the move meets.
    std::optional<ado::StoredBeforeWait> header;
    if (edited && saved)
      header.emplace("your changes to docket " + std::to_string(oldNo) + " are saved, but it was not rescheduled");
    moved = GetBroker()
                .Request(bkrDocket_Reschedule, {Variant(oldNo), Variant::Date(SerialOf(*chosen))})
                .as<ObjVal>();
  }
  if (!moved) return;  // the broker has said why
  const QString number = QString::number(moved->Value().toLong());
  const ado::StoredBeforeWait stored("docket " + std::to_string(oldNo) + " is rescheduled as new docket " +
                                         number.toStdString() + ", but the list of dockets was not read again",
                                     kReadListAgain, "Reschedule");
  cboDocket->setCurrentIndex(0);
  ListChoiceClicked();
  ShowDocket(number);
  lvDocket->setCurrentItem(RowOfShownDocket());
  UI().MsgBox(QStringLiteral("New Docket ") + number + QStringLiteral(" Created"), vbOKOnly, QString());
}

void frmDKDocket::ReleaseDocket() {
  auto refuse = [this](const char* message) {
    UI().MsgBox(QLatin1String(message), vbOKOnly, QString());
    dCourtDate->setFocus();
  };
  if (dCourtDate->text().trimmed().isEmpty()) return refuse("Court Date Required");
  const std::optional<double> date = DateOf(Variant(dCourtDate->text().toStdString()));
  if (!date) return refuse("Invalid Court Date");
  if (*date < Globals().AsOfDate) return refuse("Court Date may not be in the past");
  {
    FillingFields filling(*this);
    cboDocketStatus->setCurrentIndex(cboDocketStatus->findText(QStringLiteral("O"), Qt::MatchStartsWith));
  }
  if (!SaveDocket()) return;
  UI().MsgBox(QStringLiteral("Docket ") + nCode->text() + QStringLiteral(" now open"), vbOKOnly, QString());
  const ado::StoredBeforeWait stored("docket " + nCode->text().trimmed().toStdString() +
                                         " is open, but the list of dockets was not read again",
                                     kReadListAgain, "Release");
  ListChoiceClicked();
}

}  // namespace tw
