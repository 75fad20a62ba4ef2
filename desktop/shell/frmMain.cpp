// The main window: its menus, toolbar and status bar, the dispatch of their commands to the
// mode manager and the current mode form, and the broker's status events.
#include "desktop/shell/frmMain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QAction>
#include <QScrollArea>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Enums.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/ProgramEnd.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FormPosition.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/ScriptRunner.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmAbout.h"
#include "desktop/shell/frmSplash.h"
#include "desktop/shell/PrinterData.h"
#include "ui/ComposedKeys.h"
#include "ui/InputDuringWork.h"
#include "ui/UserInterface.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace {

const char* const kFontNames[] = {"MS Sans Serif", "Arial", "Courier New", "Comic Sans MS"};
struct FontSizeItem {
  int index;
  const char* caption;
};
const FontSizeItem kFontSizes[] = {
    {8, "8 point"}, {10, "10 Point"}, {12, "12 Point"}, {14, "14 Point"}, {18, "18 Point"}};

// The smallest first-start size of the main window: room for a work screen beside every
// menu and toolbar button.
constexpr QSize kFirstStartSize(1024, 700);

// The post-login group, in the order SetupMenu switches it.
const char* const kLoginGroup[] = {"mnuOP",           "mnuOPProcess",    "mnuSU",
                                   "mnuEdit",         "mnuDKDocket",     "mnuPGChangeUser",
                                   "mnuPGChangeDate", "mnuPGCloseDate"};

struct CommandItem {
  const char* word;
  const char* item;
};
const CommandItem kCommandItems[] = {
    {"New", "mnuEditNew"},       {"Edit", "mnuEditEdit"},   {"Save", "mnuEditSave"},
    {"Open", "mnuEditOpen"},     {"Delete", "mnuEditDelete"}, {"Print", "mnuEditPrint"},
    {"Next", "mnuEditNext"},     {"Prior", "mnuEditPrior"}, {"Find", "mnuEditFind"}};

// The value of the decimal number at the start of `text`, as a typed entry is read; 0 when
// it starts with no number. A value beyond a 32-bit integer is refused (nullopt).
std::optional<int32_t> LeadingNumber(const QString& text) {
  return num::TryWhole<int32_t>(num::TypedNumber(text.toStdString()));
}

// Lets the Edit menu's shortcuts reach their commands whichever control of the main window
// has the focus. A text box claims keys such as Ctrl+A (select all) or Ctrl+E (end of line)
// for itself before any shortcut is looked for; for the keys of a command that is on, the
// claim is turned down. A command that is off leaves its key to the control.
class EditShortcutKeeper : public QObject {
 public:
  EditShortcutKeeper(frmMain& main, std::vector<QAction*> commands)
      : QObject(&main), main_(main), commands_(std::move(commands)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !main_.WorkMenusOn()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &main_) return false;
    const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* command : commands_) {
      if (command->isEnabled() && command->shortcut() == keys) {
        event->ignore();
        return true;
      }
    }
    return false;
  }

 private:
  frmMain& main_;
  std::vector<QAction*> commands_;
};

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("TarnwickDT"));
  // The work screens fill the window; one whose fields need more room than the window
  // gives (a large font on a small screen) keeps that room and scrolls.
  clientView_ = new QScrollArea(this);
  clientView_->setObjectName(QStringLiteral("ClientView"));
  clientView_->setFrameShape(QFrame::NoFrame);
  clientView_->setFocusPolicy(Qt::NoFocus);
  client_ = new QWidget(clientView_);
  client_->setObjectName(QStringLiteral("ClientArea"));
  clientView_->setWidget(client_);
  clientView_->viewport()->installEventFilter(this);
  // A close held while the program worked (closeEvent) is tried again until the program is
  // back from that work and no modal window is open (the words that say how the work ended).
  heldClose_ = new QTimer(this);
  heldClose_->setSingleShot(true);
  heldClose_->setInterval(50);
  connect(heldClose_, &QTimer::timeout, this, [this] {
    if (pendingEvents_ > 0 || WorkIsUnderWay() || QApplication::activeModalWidget()) {
      heldClose_->start();
      return;
    }
    close();
  });
  setCentralWidget(clientView_);
  BuildMenus();
  BuildToolbar();
  BuildStatusBar();
  Modes().SetMainWindow(this);
  if (HasStoredPosition(*this))
    RestoreFormPosition(*this);
  else
    PlaceAtFirstStart();
  ApplyFontPreferences();

  std::vector<QAction*> shortcuts;
  for (QAction* item : mnuEdit_->actions())
    if (!item->shortcut().isEmpty()) shortcuts.push_back(item);
  qApp->installEventFilter(new EditShortcutKeeper(*this, std::move(shortcuts)));
  PressButtonsAtEnter(*this);
}

frmMain::~frmMain() {
  // A close held for work that this window no longer waits for stops nothing more.
  SetProgramEndAsked(false);
  delete startUpStatus_;
  delete waiting_;
  if (broker_ && broker_->Listener() == this) broker_->SetListener(nullptr);
  if (Modes().MainWindow() == this) {
    Modes().ClearModeForms();
    Modes().SetMainWindow(nullptr);
  }
}

QAction* frmMain::Item(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name));
}

QAction* frmMain::AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

QAction* frmMain::AddModeItem(QMenu* menu, const char* name, const QString& caption,
                              int32_t mode, const Variant* data) {
  QAction* action = AddItem(menu, name, caption);
  Variant modeData = data ? *data : Variant();
  // The mode items belong to the post-login group: nothing of it acts while nobody is
  // logged in, whatever way the item was reached.
  connect(action, &QAction::triggered, this, [this, mode, modeData] {
    if (workMenusOn_) ChangeMode(mode, modeData);
  });
  return action;
}

QAction* frmMain::AddCommandItem(QMenu* menu, const char* name, const QString& caption,
                                 const QString& word, Qt::Key key) {
  QAction* action = AddItem(menu, name, caption);
  action->setShortcut(QKeySequence(Qt::CTRL | key));
  action->setEnabled(false);
  connect(action, &QAction::triggered, this, [this, word] { MenuDispatch(word); });
  return action;
}

void frmMain::BuildMenus() {
  QMenuBar* bar = menuBar();

  QMenu* program = bar->addMenu(QStringLiteral("&Program"));
  program->setObjectName(QStringLiteral("mnuProgram"));
  program->menuAction()->setObjectName(QStringLiteral("mnuProgram"));
  connect(program, &QMenu::aboutToShow, this, &frmMain::ProgramMenuOpening);
  AddModeItem(program, "mnuPGChangeUser", QStringLiteral("&Change User"), 1)->setEnabled(false);
  connect(AddItem(program, "mnuPGCloseDate", QStringLiteral("&Close ")), &QAction::triggered, this,
          &frmMain::CloseDate);
  connect(AddItem(program, "mnuPGChangeDate", QStringLiteral("Change &Date ")),
          &QAction::triggered, this, &frmMain::ChangeDate);
  // The database change: an administrator's alone, switched on by SetupMenu("Login").
  QAction* changeDatabase = AddItem(program, "mnuPGChangeDatabase", QStringLiteral("Change Data&base"));
  changeDatabase->setEnabled(false);
  connect(changeDatabase, &QAction::triggered, this, [changeDatabase] {
    if (changeDatabase->isEnabled() && Globals().UserLevel == eUserAdmin) ChangeDatabase();
  });
  program->addSeparator()->setObjectName(QStringLiteral("mnuFDummy1"));
  connect(AddItem(program, "mnuFPrintSetup", QStringLiteral("&Print Setup")), &QAction::triggered, this, [this] {
    PrinterData().ShowDialog({QStringLiteral("REPORT;Reports"), QStringLiteral("RECEIPT;Receipts"),
                              QStringLiteral("CITATION;Citations"), QStringLiteral("LETTER;Letters")},
                             this);
  });
  program->addSeparator()->setObjectName(QStringLiteral("mnuFDummy2"));
  connect(AddItem(program, "mnuPGExit", QStringLiteral("E&xit")), &QAction::triggered, this,
          [this] { close(); });

  mnuEdit_ = bar->addMenu(QStringLiteral("&Edit"));
  mnuEdit_->setObjectName(QStringLiteral("mnuEdit"));
  mnuEdit_->menuAction()->setObjectName(QStringLiteral("mnuEdit"));
  AddCommandItem(mnuEdit_, "mnuEditNew", QStringLiteral("&New"), QStringLiteral("New"), Qt::Key_N);
  AddCommandItem(mnuEdit_, "mnuEditOpen", QStringLiteral("&Open"), QStringLiteral("Open"), Qt::Key_O);
  AddCommandItem(mnuEdit_, "mnuEditEdit", QStringLiteral("&Edit"), QStringLiteral("Edit"), Qt::Key_E);
  AddCommandItem(mnuEdit_, "mnuEditSave", QStringLiteral("&Save"), QStringLiteral("Save"), Qt::Key_S);
  AddCommandItem(mnuEdit_, "mnuEditDelete", QStringLiteral("&Delete"), QStringLiteral("Delete"),
                 Qt::Key_D);
  AddCommandItem(mnuEdit_, "mnuEditFind", QStringLiteral("&Find"), QStringLiteral("Find"), Qt::Key_F);
  AddCommandItem(mnuEdit_, "mnuEditPrint", QStringLiteral("Prin&t"), QStringLiteral("Print"),
                 Qt::Key_T);
  AddCommandItem(mnuEdit_, "mnuEditPrior", QStringLiteral("&Prior"), QStringLiteral("Prior"),
                 Qt::Key_J);
  AddCommandItem(mnuEdit_, "mnuEditNext", QStringLiteral("Ne&xt"), QStringLiteral("Next"), Qt::Key_K);
  mnuEdit_->addSeparator()->setObjectName(QStringLiteral("mnuEDummy1"));
  QAction* goTo = AddItem(mnuEdit_, "mnuEGoto", QStringLiteral("Go To..."));
  goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(goTo, &QAction::triggered, this, [this] {
    if (workMenusOn_) GoTo();
  });

  QMenu* setup = bar->addMenu(QStringLiteral("&Setup"));
  setup->setObjectName(QStringLiteral("mnuSU"));
  setup->menuAction()->setObjectName(QStringLiteral("mnuSU"));
  AddModeItem(setup, "mnuSUOrdinances", QStringLiteral("&Ordinances"), 5);
  AddModeItem(setup, "mnuConfiguration", QStringLiteral("&Definitions"), 6);
  AddModeItem(setup, "mnuSUOfficer", QStringLiteral("Officers/&Users"), 8);
  AddModeItem(setup, "mnuSUAllocation", QStringLiteral("&Allocation"), 7);

  const Variant zeroPair = Variant::Array({Variant(int16_t{0}), Variant(int16_t{0})});
  QMenu* op = bar->addMenu(QStringLiteral("&Operation"));
  op->setObjectName(QStringLiteral("mnuOP"));
  op->menuAction()->setObjectName(QStringLiteral("mnuOP"));
  AddModeItem(op, "mnuOPBooks", QStringLiteral("&Ticket Books"), 10);
  AddModeItem(op, "mnuOPLookup", QStringLiteral("&Lookup Ticket"), 11);
  AddModeItem(op, "mnuOPeChalk", QStringLiteral("Lookup eChal&k"), 21);
  AddModeItem(op, "mnuOpDesktopBook", QStringLiteral("&Assign Desktop Book"), 12);
  AddModeItem(op, "mnuOpInput", QStringLiteral("Enter &New Ticket"), 13, &zeroPair);
  op->addSeparator()->setObjectName(QStringLiteral("mnuOPDummy0"));
  AddModeItem(op, "mnuOPDetail", QStringLiteral("Transaction &Entry"), 14, &zeroPair);
  AddModeItem(op, "mnuOPRapid", QStringLiteral("&Receipts Rapid Entry"), 15);
  AddModeItem(op, "mnuOPMisc", QStringLiteral("&Miscellaneous Receipts"), 20);
  AddModeItem(op, "mnuOPPosting", QStringLiteral("Receipts &Posting"), 19);
  op->addSeparator()->setObjectName(QStringLiteral("mnuOPDummy1"));
  AddModeItem(op, "mnuOPPlates", QStringLiteral("Pla&tes"), 16);
  op->addSeparator()->setObjectName(QStringLiteral("mnuOPDummy2"));
  AddModeItem(op, "mnuOPHandhelds", QStringLiteral("&Handhelds"), 17);

  // Two top-level entries that act when clicked.
  QAction* process = bar->addAction(QStringLiteral("Pro&cessing"));
  process->setObjectName(QStringLiteral("mnuOPProcess"));
  connect(process, &QAction::triggered, this, [this] {
    if (workMenusOn_) ChangeMode(18);
  });
  QAction* docket = bar->addAction(QStringLiteral("&Docket"));
  docket->setObjectName(QStringLiteral("mnuDKDocket"));
  connect(docket, &QAction::triggered, this, [this] {
    if (workMenusOn_) ChangeMode(22);
  });

  QMenu* prefs = bar->addMenu(QStringLiteral("Pre&ferences"));
  prefs->setObjectName(QStringLiteral("mnuPreferences"));
  prefs->menuAction()->setObjectName(QStringLiteral("mnuPreferences"));
  QMenu* fontName = prefs->addMenu(QStringLiteral("&Font Name"));
  fontName->menuAction()->setObjectName(QStringLiteral("mnuPreferencesFontName"));
  for (int i = 0; i < 4; ++i) {
    QAction* item = AddItem(fontName, "mnuPreferencesFontNameChoice", QString::fromLatin1(kFontNames[i]));
    item->setProperty("Index", i);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { FontNameChosen(item); });
  }
  QMenu* fontSize = prefs->addMenu(QStringLiteral("Font &Size"));
  fontSize->menuAction()->setObjectName(QStringLiteral("mnuPreferencesFontSize"));
  for (const FontSizeItem& size : kFontSizes) {
    QAction* item = AddItem(fontSize, "mnuPreferencesFontSizeChoice", QString::fromLatin1(size.caption));
    item->setProperty("Index", size.index);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { FontSizeChosen(item); });
  }

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("mnuHelp"));
  help->menuAction()->setObjectName(QStringLiteral("mnuHelp"));
  connect(AddItem(help, "mnuHAbout", QStringLiteral("About")), &QAction::triggered, this, [this] {
    frmAbout about(this);
    about.setPicture(SplashPicture());
    UI().ExecDialog(about);
  });
  // The SQL script runner: an administrator's alone, switched on by SetupMenu("Login").
  QAction* script = AddItem(help, "mnuHDBScript", QStringLiteral("Database Script"));
  script->setEnabled(false);
  connect(script, &QAction::triggered, this, [this, script] {
    if (script->isEnabled() && Globals().UserLevel == eUserAdmin) RunDatabaseScript(*GetBroker());
  });

  for (const char* name : {"mnuEdit", "mnuSU", "mnuOP"}) SetWorkItemEnabled(name, false);
}

void frmMain::BuildToolbar() {
  toolbar_ = addToolBar(QStringLiteral("Toolbar1"));
  toolbar_->setObjectName(QStringLiteral("Toolbar1"));
  toolbar_->setMovable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto button = [this](const char* word) {
    const QString tag = QString::fromLatin1(word);
    QAction* action = toolbar_->addAction(tag);
    action->setObjectName(QStringLiteral("Toolbar1_") + tag);
    action->setProperty("Tag", tag);
    action->setEnabled(false);
    if (tag == QLatin1String("Lookup"))
      connect(action, &QAction::triggered, this, [] { ChangeMode(11); });
    else
      connect(action, &QAction::triggered, this, [this, tag] { MenuDispatch(tag); });
  };
  button("New");
  button("Open");
  button("Edit");
  button("Save");
  button("Delete");
  toolbar_->addSeparator();
  button("Find");
  toolbar_->addSeparator();
  button("Print");
  toolbar_->addSeparator();
  button("Prior");
  button("Next");
  toolbar_->addSeparator();
  button("Lookup");
  toolbar_->addSeparator();
}

void frmMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("sbStatusBar"));
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(bar);
    panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
  }
  panels_[0]->setText(QStringLiteral("Status"));
  bar->addWidget(panels_[0], 1);
  bar->addPermanentWidget(panels_[1]);
  bar->addPermanentWidget(panels_[2]);
  UpdateClock();
  // The date and time panels keep themselves up to date.
  auto* clock = new QTimer(this);
  connect(clock, &QTimer::timeout, this, &frmMain::UpdateClock);
  clock->start(1000);
}

void frmMain::UpdateClock() {
  // The status bar's own date and time: the system's short forms, whatever the agency's
  // display formats, so the panels never change form from one second to the next.
  const double now = Clock::Now();
  const Locale& locale = Locale::Current();
  panels_[1]->setText(QString::fromStdString(locale.DateText(DateValue(now))));
  panels_[2]->setText(QString::fromStdString(FormatDate(now, locale.shortTime, locale)));
}

QString frmMain::StatusText() const { return panels_[0]->text(); }

QRect frmMain::FirstStartGeometry(const QSize& needed, const QRect& available) {
  QRect place(QPoint(0, 0), needed.expandedTo(kFirstStartSize));
  if (!available.isValid()) return place;
  place.setSize(place.size().boundedTo(available.size()));
  place.moveCenter(available.center());
  return place;
}

QSize frmMain::NeededSize() const {
  // The menu bar's entries side by side: a bar of its own with the same entries, which
  // lays them out in one row however narrow this window still is.
  QMenuBar row;
  row.setNativeMenuBar(false);
  row.setFont(menuBar()->font());
  row.addActions(menuBar()->actions());
  const int width = std::max(row.sizeHint().width(), toolbar_->sizeHint().width());
  return QSize(width, sizeHint().height());
}

void frmMain::PlaceAtFirstStart() {
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  QRect available = where ? where->availableGeometry() : QRect();
  // The window's frame must fit too: as far as the window system tells it before the
  // window shows (a window manager may add its frame only then).
  winId();
  if (QWindow* window = windowHandle(); window && available.isValid())
    available = available.marginsRemoved(window->frameMargins());
  setGeometry(FirstStartGeometry(NeededSize(), available));
}

std::shared_ptr<Broker> frmMain::GetBroker() {
  if (!broker_) SetBroker(Broker::Create());
  return broker_;
}

void frmMain::SetBroker(std::shared_ptr<Broker> broker) {
  if (broker_ && broker_->Listener() == this) broker_->SetListener(nullptr);
  broker_ = std::move(broker);
  if (broker_) broker_->SetListener(this);
}

QString frmMain::LookupTerm(int32_t term) {
  if (termLookup_) return termLookup_(term);
  return QString::fromStdString(GetBroker()->Vernacular(term));
}

void frmMain::MainVernacular() {
  if (vernacularDone_) return;
  const QString citation = LookupTerm(eVenCitation);
  // Each item named by an agency term keeps an access key: a letter its menu leaves free.
  QString setup = QStringLiteral("DA");          // &Definitions, &Allocation
  QString operation = QStringLiteral("KAERMPH");  // eChal&k, &Assign, &Entry, &Receipts, &Misc., &Posting, &Handhelds
  Item("mnuSUOrdinances")->setText(WithAccessKey(LookupTerm(eVenOrdinance), setup));
  Item("mnuSUOfficer")->setText(WithAccessKey(LookupTerm(eVenOfficer) + QStringLiteral("/Users"), setup));
  Item("mnuOPBooks")->setText(WithAccessKey(citation + QStringLiteral(" Books"), operation));
  Item("mnuOPLookup")->setText(WithAccessKey(QStringLiteral("Lookup ") + citation, operation));
  Item("mnuOpInput")->setText(WithAccessKey(QStringLiteral("Enter New ") + citation, operation));
  Item("mnuOPPlates")->setText(WithAccessKey(LookupTerm(eVenPlate), operation));
  // The docket keeps its own letter on the bar: a letter taken from the term could be one a
  // screen's button answers to.
  Item("mnuDKDocket")->setText(WithFixedAccessKey(LookupTerm(eVenDocket), QLatin1Char(kDocketLetter)));
  vernacularDone_ = true;
}

void frmMain::SetWorkItemEnabled(const char* name, bool on) {
  // A submenu is switched through its own widget: switched off that way it stays off while
  // the window is disabled and enabled again around a mode change, where its entry in the
  // menu bar alone would come back on with the window.
  if (auto* menu = findChild<QMenu*>(QString::fromLatin1(name))) menu->setEnabled(on);
  Item(name)->setEnabled(on);
}

void frmMain::SetupMenu(const QString& menuFunction, bool onOff) {
  if (menuFunction == QLatin1String("Login")) {
    workMenusOn_ = onOff;
    for (const char* name : kLoginGroup) SetWorkItemEnabled(name, onOff);
    // The maintenance operations reach past every screen's checks: administrators only.
    const bool admin = onOff && Globals().UserLevel == eUserAdmin;
    Item("mnuHDBScript")->setEnabled(admin);
    Item("mnuPGChangeDatabase")->setEnabled(admin);
    if (QAction* lookup = FindToolbarButton(*toolbar_, QStringLiteral("Lookup")))
      lookup->setEnabled(onOff);
    return;
  }
  for (const CommandItem& command : kCommandItems) {
    if (menuFunction != QLatin1String(command.word)) continue;
    if (QAction* button = FindToolbarButton(*toolbar_, menuFunction)) button->setEnabled(onOff);
    Item(command.item)->setEnabled(onOff);
    return;
  }
}

void frmMain::MenuDispatch(const QString& word) {
  // A command whose Edit menu is off (before login) does not reach the screen, whatever
  // way it came (a shortcut stays registered while its menu is disabled).
  if (!workMenusOn_) return;
  Modes().NotifyModeForm(word);
}

void frmMain::ProgramMenuOpening() {
  Item("mnuPGCloseDate")
      ->setText(QStringLiteral("C&lose Date (") +
                QString::fromStdString(FormatDate(Variant::Date(Globals().PaymentDate))) +
                QStringLiteral(")"));
}

void frmMain::GoTo() {
  std::optional<QString> answer =
      UI().InputBox(QStringLiteral("Book/Citation:"), QStringLiteral("Go To Citation"), QString());
  if (!answer || answer->trimmed().isEmpty()) return;
  std::optional<int32_t> book = LeadingNumber(answer->mid(0, 4));
  std::optional<int32_t> citation = LeadingNumber(answer->mid(4, 6));
  if (!book || !citation) return;  // a number beyond 32 bits opens nothing
  ChangeMode(15, Variant::Array({Variant(*book), Variant(*citation)}));
}

namespace {

QDate ToQDate(double serial) {
  const DateParts parts = SplitDate(serial);
  return QDate(parts.year, parts.month, parts.day);
}

// The date prompt starting on `start`; the chosen day in the system's short date form, as
// a date prompt answers whatever the agency's display format (that text is what the close
// stores and what is read back), or nullopt on Cancel.
std::optional<std::string> PromptForDay(double start) {
  std::optional<QDate> chosen = UI().DatePrompt(ToQDate(start), QString());
  if (!chosen) return std::nullopt;
  return Locale::Current().DateText(DateSerial(chosen->year(), chosen->month(), chosen->day()));
}

}  // namespace

void frmMain::ShowBusinessDayResult(const std::string& chosen, bool close) {
  try {
    BusinessDayResult result = close ? CloseBusinessDay(chosen) : ChangeBusinessDate(chosen);
    if (result.kind == BusinessDayResult::NotADate || result.kind == BusinessDayResult::OutOfRange)
      UI().MsgBox(QString::fromStdString(result.message), vbOKOnly, QString());
  } catch (const Error& error) {
    UI().MsgBox(QString::fromStdString(error.what()), vbOKOnly | vbExclamation, QString());
  }
}

void frmMain::CloseDate() {
  if (UI().MsgBox(QString::fromLatin1(kCloseDayQuestion), vbOKCancel,
                  QString::fromLatin1(kCloseDayTitle)) == vbCancel)
    return;
  std::optional<std::string> chosen = PromptForDay(ProposeNextBusinessDay(Globals().PaymentDate));
  if (chosen) ShowBusinessDayResult(*chosen, true);
}

void frmMain::ChangeDate() {
  std::optional<QString> password =
      UI().PasswordBox(QString::fromLatin1(kChangeDatePrompt), QString::fromLatin1(kChangeDateTitle));
  if (!password || !IsSupervisorPassword(password->toStdString())) return;
  std::optional<std::string> chosen = PromptForDay(Globals().PaymentDate);
  if (chosen) ShowBusinessDayResult(*chosen, false);
}

void frmMain::ApplyFontPreferences(std::optional<QString> fontName, std::optional<double> fontSize) {
  clsGlobals& globals = Globals();
  const std::string app = AppName();
  try {
    if (!globals.NewFont) {
      FontPreference font;
      font.family = GetSetting(app, "Preferences", "FontName", "MS Sans Serif");
      font.pointSize = std::atof(GetSetting(app, "Preferences", "FontSize", "8").c_str());
      globals.NewFont = font;
    }
  } catch (...) {
  }
  if (!globals.NewFont) globals.NewFont = FontPreference{};
  if (fontName) globals.NewFont->family = fontName->toStdString();
  if (fontSize) globals.NewFont->pointSize = *fontSize;
  const int size = num::Whole<int>(globals.NewFont->pointSize);  // halves to even
  const QString family = QString::fromStdString(globals.NewFont->family);
  for (QAction* item : findChildren<QAction*>(QStringLiteral("mnuPreferencesFontSizeChoice")))
    item->setChecked(item->property("Index").toInt() == size);
  for (QAction* item : findChildren<QAction*>(QStringLiteral("mnuPreferencesFontNameChoice")))
    item->setChecked(item->text() == family);
}

void frmMain::FontNameChosen(QAction* item) {
  ApplyFontPreferences(item->text());
  SaveSetting(AppName(), "Preferences", "FontName", item->text().toStdString());
}

void frmMain::FontSizeChosen(QAction* item) {
  const int index = item->property("Index").toInt();
  ApplyFontPreferences(std::nullopt, index);
  SaveSetting(AppName(), "Preferences", "FontSize", std::to_string(index));
  const QString crlf = QStringLiteral("\r\n");
  const QString prompt = QStringLiteral("When changing fonts, you may need to exit ") + crlf +
                         QStringLiteral("and restart for the program to properly resize ") + crlf +
                         QStringLiteral("the data items to use the new font size.") + crlf + crlf +
                         QStringLiteral("Exit now?");
  if (UI().MsgBox(prompt, vbOKCancel, QStringLiteral("Resize font")) == vbOK) close();
}

void frmMain::StatusNotify(int16_t&, std::string& Message, float&) {
  const QString text = QString::fromStdString(Message);
  Modes().SetStatus(text);
  if (startUpStatusOn_ && !text.isEmpty()) {
    if (!startUpStatus_) {
      startUpStatus_ = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
      startUpStatus_->setObjectName(QStringLiteral("lStartUpStatus"));
      startUpStatus_->setFrameStyle(QFrame::Panel | QFrame::Raised);
      startUpStatus_->setMargin(startUpStatus_->fontMetrics().height());
    }
    startUpStatus_->setText(text);
    startUpStatus_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect place = startUpStatus_->rect();
      place.moveCenter(screen->availableGeometry().center());
      startUpStatus_->move(place.topLeft());
    }
    startUpStatus_->show();
    startUpStatus_->repaint();
  }
}

void frmMain::SetStartUpStatus(bool on) {
  startUpStatusOn_ = on;
  if (!on) {
    delete startUpStatus_;
    startUpStatus_ = nullptr;
  }
}

bool frmMain::StopWaiting(const std::string& what) {
  if (what.empty()) {
    delete waiting_;
    // A dead key typed into the box began nothing the screen finishes.
    DropComposition();
    return false;
  }
  if (!waiting_) {
    waitStopped_ = false;
    // Above the window the clerk works in (a run's dialog, a question, or this one), never
    // blocked by it; the box takes no window's input away from the program itself, nor the
    // keyboard from the window the clerk types in: every key typed meanwhile is held for the
    // screen (ProcessEventsDuringWork), but for the box's own Cancel pressed after a look, so the
    // box is no modal window and never active.
    waiting_ = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                        Qt::WindowDoesNotAcceptFocus);
    waiting_->setAttribute(Qt::WA_ShowWithoutActivating);
    waiting_->setObjectName(QStringLiteral("frmWaiting"));
    waiting_->setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QVBoxLayout(waiting_);
    auto* text = new QLabel(waiting_);
    text->setObjectName(QStringLiteral("lWaiting"));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, waiting_);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter typed for the screen meanwhile must not cancel: Escape, Alt+C or a click does.
    cancel->setText(QStringLiteral("&Cancel"));
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    cancel->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(buttons);
    // Cancel, Escape and the window's close button all reject it.
    connect(buttons, &QDialogButtonBox::rejected, waiting_, &QDialog::reject);
    connect(waiting_, &QDialog::rejected, this, [this] { waitStopped_ = true; });
    // The start-up status says the same: the window that can be cancelled stands in for it.
    if (startUpStatus_) startUpStatus_->hide();
  }
  waiting_->findChild<QLabel*>(QStringLiteral("lWaiting"))
      ->setText(QString::fromStdString(what) +
                QStringLiteral("\nKeys typed meanwhile are kept for the screen, or not taken if the wait is "
                               "stopped or runs out. Cancel (Escape) stops waiting and changes nothing."));
  if (!waiting_->isVisible() && !waitStopped_) {
    StandAboveWindowInUse(*waiting_);
    waiting_->show();
  }
  // The wait runs inside a statement: no key or click may start another clerk action, and a
  // key meant for the screen must not land in it half typed. Only the waiting window hears
  // input (a click, its Cancel's keys after a look); every other key waits for the screen, in
  // order, until the work is over, and is dropped should the work end otherwise (its words say
  // how many).
  ++pendingEvents_;
  ProcessEventsDuringWork(waiting_, OtherInput::HeldButEscape);
  --pendingEvents_;
  return waitStopped_;
}

QString frmMain::StartUpStatusText() const {
  return startUpStatus_ && startUpStatus_->isVisible() ? startUpStatus_->text() : QString();
}

void frmMain::TransactionNotify(bool open) { inTransaction_ = open; }

void frmMain::ProcessPendingEvents(bool withoutInput) {
  ++pendingEvents_;
  // Called in the middle of work a key or a click started (a load, a request's status, a
  // choice's effect): the clerk's later keys wait, in order, until the work has moved the
  // keyboard where it goes, or they would reach the control the work is leaving. Only a wait's
  // own box hears the clerk meanwhile (its Cancel, Escape), and not inside an open transaction.
  QWidget* listening = nullptr;
  if (!withoutInput && !inTransaction_ && waiting_ && waiting_->isVisible()) listening = waiting_;
  ProcessEventsDuringWork(listening, listening ? OtherInput::HeldButEscape : OtherInput::Held);
  --pendingEvents_;
}

QSize frmMain::ClientViewSize() const { return clientView_->viewport()->size(); }

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clientView_->viewport() && event->type() == QEvent::Resize) Modes().SizeModeForm();
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // Arrived while the program works on behalf of an earlier key (a screen's request, a wait
  // for another program, a report that formats or prints): the shut-down would take the screen
  // and the program's objects away under the work still running, and the program would go on
  // without a window. So a report's run is asked to stop at its next look, as its Cancel stops
  // it (a request or a wait, bounded and cancellable in its own box, ends as it would have), and
  // the close waits until the work is over, then goes as it would have: the screen is asked,
  // and the program ends.
  if (pendingEvents_ > 0 || WorkIsUnderWay()) {
    event->ignore();
    SetProgramEndAsked(true);
    heldClose_->start();
    return;
  }
  // Carried out now: what it asks (the screen's "Save changes?") and the save that answer
  // makes run as ever.
  SetProgramEndAsked(false);
  if (!Modes().ChangeMode(2)) {
    event->ignore();
    return;
  }
  SaveFormPosition(*this);
  event->accept();
  emit Unloaded();
}

}  // namespace tw
