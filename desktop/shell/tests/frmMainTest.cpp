// The main window: its menus and toolbar before and after login, the commands that reach the
// current screen, the mode items, Go To, closing, and the broker's status events.
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "common/MessageBox.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "platform/settings/Settings.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TestDatabase.h"
#include "ui/InputDuringWork.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

// A widget that counts its paintings.
class PaintCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// The clerk types `key` into `to`: the key comes from the window system (spontaneous, as the
// display's keys come) at the next processing of events, as a key typed during work does. A key
// event sent or posted by the program itself is the program's own and acts at once.
void TypeSoon(QWidget* to, Qt::Key key, const QString& text) {
  QTimer::singleShot(0, to, [to, key, text] {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QSpontaneKeyEvent::setSpontaneous(&press);
    qApp->notify(to, &press);
  });
}

class frmMainTest : public MainWindowFixture {
 protected:
  QAction* Item(const char* name) { return main->findChild<QAction*>(QString::fromLatin1(name)); }
  QAction* Button(const char* tag) {
    return FindToolbarButton(*main->findChild<QToolBar*>(QStringLiteral("Toolbar1")),
                             QString::fromLatin1(tag));
  }
  // Logs in as an administrator the way the login screen will: level, group on, idle mode.
  void LogIn() {
    Globals().UserLevel = eUserAdmin;
    ASSERT_TRUE(ChangeMode(1));
    main->SetupMenu(QStringLiteral("Login"), true);
    ASSERT_TRUE(ChangeMode(3));
  }
};

TEST_F(frmMainTest, BeforeLoginOnlyTheProgramWideItemsWork) {
  // At load the Edit, Setup and Operation menus and Change User are off; the login screen
  // switches the rest of the post-login group off when it is set up.
  for (const char* name : {"mnuOP", "mnuSU", "mnuEdit", "mnuPGChangeUser", "mnuEditNew"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Item(name)->isEnabled());
  }
  SetMenuState(QStringLiteral("Login"), false);
  for (const char* name : {"mnuOP", "mnuOPProcess", "mnuSU", "mnuEdit", "mnuDKDocket",
                           "mnuPGChangeUser", "mnuPGChangeDate", "mnuPGCloseDate"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Item(name)->isEnabled());
  }
  EXPECT_FALSE(Button("Lookup")->isEnabled());
  for (const char* name : {"mnuFPrintSetup", "mnuPGExit", "mnuPreferences", "mnuHAbout"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Item(name)->isEnabled());
  }
  // Built with the database change and the script runner; off until then.
  EXPECT_FALSE(Item("mnuPGChangeDatabase")->isEnabled());
  EXPECT_FALSE(Item("mnuHDBScript")->isEnabled());

  main->SetupMenu(QStringLiteral("Login"), true);
  EXPECT_TRUE(Item("mnuOP")->isEnabled());
  EXPECT_TRUE(Item("mnuPGCloseDate")->isEnabled());
  EXPECT_TRUE(Button("Lookup")->isEnabled());
  EXPECT_FALSE(Item("mnuEditNew")->isEnabled());  // the commands are the screens' business
}

TEST_F(frmMainTest, SetupMenuSwitchesButtonAndItemOfTheExactWord) {
  const struct {
    const char* word;
    const char* item;
    const char* caption;
  } commands[] = {{"New", "mnuEditNew", "&New"},       {"Open", "mnuEditOpen", "&Open"},
                  {"Edit", "mnuEditEdit", "&Edit"},    {"Save", "mnuEditSave", "&Save"},
                  {"Delete", "mnuEditDelete", "&Delete"}, {"Find", "mnuEditFind", "&Find"},
                  {"Print", "mnuEditPrint", "Prin&t"}, {"Prior", "mnuEditPrior", "&Prior"},
                  {"Next", "mnuEditNext", "Ne&xt"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Item(c.item)->text(), c.caption);
    main->SetupMenu(QString::fromLatin1(c.word).toLower(), true);
    EXPECT_FALSE(Item(c.item)->isEnabled());
    main->SetupMenu(QString::fromLatin1(c.word), true);
    EXPECT_TRUE(Item(c.item)->isEnabled());
    EXPECT_TRUE(Button(c.word)->isEnabled());
    SetMenuState(QString::fromLatin1(c.word), false);
    EXPECT_FALSE(Item(c.item)->isEnabled());
    EXPECT_FALSE(Button(c.word)->isEnabled());
  }
}

TEST_F(frmMainTest, EnabledCommandsReachTheCurrentScreenAndDisabledOnesDoNot) {
  LogIn();
  ASSERT_TRUE(ChangeMode(13));
  RecordingModeForm* form = Form(13);
  SetMenuState(QStringLiteral("Save"), true);
  SetMenuState(QStringLiteral("New"), true);

  Item("mnuEditSave")->trigger();
  Button("Save")->trigger();
  Item("mnuEditDelete")->trigger();  // off
  Button("Delete")->trigger();       // off
  EXPECT_EQ(form->commands, (std::vector<std::string>{"Save", "Save"}));

  form->commands.clear();
  QApplication::setActiveWindow(main);
  QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(main, Qt::Key_D, Qt::ControlModifier);  // off
  EXPECT_EQ(form->commands, std::vector<std::string>{"New"});

  // With the Edit menu off (the user logged out) nothing reaches the screen.
  form->commands.clear();
  main->SetupMenu(QStringLiteral("Login"), false);
  QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier);
  Item("mnuEditNew")->trigger();
  EXPECT_TRUE(form->commands.empty());
}

TEST_F(frmMainTest, LookupButtonEntersTheSearchWithoutACommandWord) {
  LogIn();
  ASSERT_TRUE(ChangeMode(13));
  Button("Lookup")->trigger();
  EXPECT_EQ(Modes().CurrentMode(), 11);
  EXPECT_TRUE(Form(13)->commands.empty());
  EXPECT_TRUE(Form(11)->commands.empty());
}

TEST_F(frmMainTest, MenuItemsEnterTheirModes) {
  LogIn();
  const struct {
    const char* item;
    int32_t mode;
    bool zeroPair;
  } items[] = {{"mnuPGChangeUser", 1, false}, {"mnuSUOrdinances", 5, false},
               {"mnuConfiguration", 6, false}, {"mnuSUOfficer", 8, false},
               {"mnuSUAllocation", 7, false},  {"mnuOPBooks", 10, false},
               {"mnuOPLookup", 11, false},     {"mnuOPeChalk", 21, false},
               {"mnuOpDesktopBook", 12, false}, {"mnuOpInput", 13, true},
               {"mnuOPDetail", 14, true},      {"mnuOPRapid", 15, false},
               {"mnuOPMisc", 20, false},       {"mnuOPPosting", 19, false},
               {"mnuOPPlates", 16, false},     {"mnuOPHandhelds", 17, false},
               {"mnuOPProcess", 18, false},    {"mnuDKDocket", 22, false}};
  for (const auto& c : items) {
    SCOPED_TRACE(c.item);
    Item(c.item)->trigger();
    EXPECT_EQ(Modes().CurrentMode(), c.mode);
    const Variant& data = Form(c.mode)->received.back();
    if (c.zeroPair) {
      ASSERT_EQ(data.size(), 2u);
      EXPECT_EQ(data.items()[0].toLong(), 0);
      EXPECT_EQ(data.items()[1].toLong(), 0);
    } else {
      EXPECT_TRUE(data.isEmpty());
    }
  }
}

TEST_F(frmMainTest, AgencyTermsReachTheMenusAtTheFirstIdleModeOnly) {
  EXPECT_EQ(Item("mnuOPLookup")->text(), "&Lookup Ticket");
  LogIn();
  // Each keeps an access key its menu leaves free.
  EXPECT_EQ(Item("mnuSUOrdinances")->text(), "&Bylaw");
  EXPECT_EQ(Item("mnuSUOfficer")->text(), "&Warden/Users");
  EXPECT_EQ(Item("mnuOPBooks")->text(), "&Ticket Books");
  EXPECT_EQ(Item("mnuOPLookup")->text(), "&Lookup Ticket");
  EXPECT_EQ(Item("mnuOPPlates")->text(), "Ta&g");
  EXPECT_EQ(Item("mnuOpInput")->text(), "Enter &New Ticket");
  // The docket keeps its letter on the bar whatever the term.
  EXPECT_EQ(Item("mnuDKDocket")->text(), "Calen&dar");
  main->SetTermLookup([](int32_t) { return QStringLiteral("Changed"); });
  ASSERT_TRUE(ChangeMode(1));
  ASSERT_TRUE(ChangeMode(3));
  EXPECT_EQ(Item("mnuOPPlates")->text(), "Ta&g");
}

// Alt and a letter reaches every entry of the menu bar and every item of the Program, Setup
// and Operation menus, agency terms and all: each letter once in its menu.
TEST_F(frmMainTest, EveryMenuItemHasAnAccessKeyOfItsOwn) {
  LogIn();
  // The bar: each entry its letter, the docket's the same whatever the agency calls it.
  EXPECT_EQ(MenuBarLetters(main).join(QString()), QString::fromLatin1(kMenuBarLetters));
  for (const char* name : {"mnuProgram", "mnuSU", "mnuOP"}) {
    SCOPED_TRACE(name);
    auto* menu = main->findChild<QMenu*>(QString::fromLatin1(name));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList letters;
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      const QString letter = AccessLetter(item->text());
      EXPECT_FALSE(letter.isEmpty()) << item->text().toStdString();
      EXPECT_FALSE(letters.contains(letter)) << item->text().toStdString();
      letters << letter;
    }
  }
}

TEST_F(frmMainTest, GoToOpensRapidReceiptsOnTheTypedBookAndCitation) {
  LogIn();
  const struct {
    const char* typed;
    int32_t book;
    int32_t citation;
  } cases[] = {
      {"0012000345", 12, 345},
      {" 0012000345", 1, 200034},  // one leading blank shifts both ranges
      {"12", 12, 0},
      {"AB12000345", 0, 345},
      // Read by their decimal digits only, blanks between them skipped.
      {"0x1A000005", 0, 5},
      {"9e99000345", 9, 345},
      {"0 12000345", 12, 345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedUser user{{"Book/Citation:", std::string(c.typed)}};
    Item("mnuEGoto")->trigger();
    EXPECT_EQ(user.shown(0).title, "Go To Citation");
    ASSERT_EQ(Modes().CurrentMode(), 15);
    const Variant& data = Form(15)->received.back();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data.items()[0].toLong(), c.book);
    EXPECT_EQ(data.items()[1].toLong(), c.citation);
  }
  ASSERT_TRUE(ChangeMode(3));
  {
    ScriptedUser user{{"Book/Citation:", std::string("   ")}};
    Item("mnuEGoto")->trigger();
    EXPECT_EQ(Modes().CurrentMode(), 3);
  }
  ScriptedUser user{{"Book/Citation:", Cancelled}};
  Item("mnuEGoto")->trigger();
  EXPECT_EQ(Modes().CurrentMode(), 3);
}

TEST_F(frmMainTest, ProgramMenuShowsTheBusinessDayToClose) {
  Globals().PaymentDate = DateSerial(2004, 3, 3);
  QMenu* program = main->findChild<QMenu*>(QStringLiteral("mnuProgram"));
  emit program->aboutToShow();
  EXPECT_EQ(Item("mnuPGCloseDate")->text(), "C&lose Date ( 3/3/2004)");
}

TEST_F(frmMainTest, ClosingTheBusinessDayMovesThePaymentDateToTheNextWeekday) {
  LogIn();
  Globals().PaymentDate = DateSerial(2004, 9, 3);  // a Friday, the computer's date
  {
    ScriptedUser user{{"Close Business Day", vbCancel}};
    Item("mnuPGCloseDate")->trigger();
  }
  EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 3));
  {
    ScriptedUser user{{"Close Business Day", vbOK}, {"", QDate(2004, 9, 6)}};
    Item("mnuPGCloseDate")->trigger();
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user.shown(0).buttons, vbOKCancel);
    EXPECT_EQ(user.shown(1).value, "2004-09-06");  // the Monday is proposed
  }
  EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 6));
}

TEST_F(frmMainTest, ChangingTheDateNeedsTheSupervisorAndADayWithinAWeek) {
  LogIn();
  Globals().PaymentDate = DateSerial(2004, 9, 3);
  {
    ScriptedUser user{{"the supervisor password.", "zq"}};  // the case counts
    Item("mnuPGChangeDate")->trigger();
    EXPECT_EQ(user.shown(0).title, "Change Date");
    EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::PasswordBox);  // typed into a masked box
  }
  {
    ScriptedUser user{{"the supervisor password.", "ZQ"},
                      {"", QDate(2004, 9, 12)},
                      {"New date must be within a week of computer date ( 9/3/2004)", vbOK}};
    Item("mnuPGChangeDate")->trigger();
  }
  EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 3));
  {
    ScriptedUser user{{"the supervisor password.", "ZQ"}, {"", QDate(2004, 9, 10)}};
    Item("mnuPGChangeDate")->trigger();
    EXPECT_EQ(user.shown(1).value, "2004-09-03");
  }
  EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 10));
}

TEST_F(frmMainTest, ClosingFromTheLoginEndsWithoutAskingTheLogin) {
  ASSERT_TRUE(ChangeMode(1));
  Form(1)->consent = false;
  QSignalSpy unloaded(main, &frmMain::Unloaded);
  log.clear();
  EXPECT_TRUE(main->close());
  EXPECT_EQ(unloaded.count(), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(Form(1)->isVisible());
}

TEST_F(frmMainTest, ClosingFromAScreenAsksItAndARefusalKeepsTheProgram) {
  LogIn();
  ASSERT_TRUE(ChangeMode(13));
  Form(13)->consent = false;
  QSignalSpy unloaded(main, &frmMain::Unloaded);
  Item("mnuPGExit")->trigger();
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(Modes().CurrentMode(), 13);
  EXPECT_TRUE(Form(13)->isVisible());
  EXPECT_EQ(unloaded.count(), 0);

  Form(13)->consent = true;
  const size_t setups = Form(13)->received.size();
  EXPECT_TRUE(main->close());
  EXPECT_EQ(unloaded.count(), 1);
  EXPECT_FALSE(Form(13)->isVisible());
  EXPECT_EQ(Form(13)->received.size(), setups);  // mode 2 hands no data on
}

TEST_F(frmMainTest, BrokerStatusShowsInTheStatusBar) {
  int16_t state = 1;
  float percent = 0;
  std::string message = "Please Wait...";
  main->StatusNotify(state, message, percent);
  EXPECT_EQ(main->StatusText(), "Please Wait...");
  state = 0;
  message.clear();
  main->StatusNotify(state, message, percent);
  EXPECT_EQ(main->StatusText(), "Ready");
}

TEST_F(frmMainTest, NoUserInputIsTakenWhileABrokerTransactionIsOpen) {
  LogIn();
  ASSERT_TRUE(ChangeMode(13));
  auto* box = new QLineEdit(Form(13));
  box->setObjectName(QStringLiteral("cPlate"));
  box->show();
  box->setFocus();
  auto typeX = [box] { TypeSoon(box, Qt::Key_X, QStringLiteral("X")); };
  int16_t state = 1;
  float percent = 0;
  std::string message = "Please Wait...";

  auto* picture = new PaintCounter(Form(13));
  picture->resize(40, 40);
  picture->show();
  QCoreApplication::processEvents();

  main->TransactionNotify(true);
  EXPECT_TRUE(main->InTransaction());
  const int paints = picture->paints;
  picture->update();
  typeX();
  box->setText(QStringLiteral("A"));  // a pending change of the screen's own still shows
  main->StatusNotify(state, message, percent);
  EXPECT_EQ(main->StatusText(), "Please Wait...");
  EXPECT_EQ(box->text(), "A");
  EXPECT_GT(picture->paints, paints);  // the window still repaints

  main->TransactionNotify(false);
  typeX();
  message.clear();
  main->StatusNotify(state, message, percent);
  EXPECT_EQ(main->StatusText(), "Ready");
  // The status is still the middle of a work: the keys wait for its end, none lost.
  EXPECT_EQ(box->text(), "A");
  EXPECT_TRUE(QTest::qWaitFor([box] { return box->text() == QLatin1String("AXX"); }, 20000)) << box->text().toStdString();
}

// The broker waits for another program: a first moment of repaints, then the box with its
// Cancel, which takes no keyboard. The keys the clerk typed before the box could be seen (read
// during the first moment, or only once the box shows, as a busy program reads them) and those
// typed while it shows reach the screen in order once the wait is over, a dead key with the
// accent it begins. A dead key typed into a widget of the box itself begins nothing the screen
// finishes.
TEST_F(frmMainTest, AWaitKeepsTheKeysTypedBeforeItsBoxAndWhileItShows) {
  LogIn();
  ASSERT_TRUE(ChangeMode(13));
  auto* remarks = new QLineEdit(Form(13));
  remarks->show();
  ActivateForKeys(main);
  remarks->setFocus();
  quint64 now = 70000;
  SetKeyClock([&now] { return now; });
  // A key the display stamped at `at`, pressed and let go where it was typed.
  const auto press = [&](Qt::Key key, const QString& text, quint64 at) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier, text);
      event.setTimestamp(at);
      // Straight to the application, as the display's keys come (sendEvent would make it the
      // program's own).
      QSpontaneKeyEvent::setSpontaneous(&event);
      qApp->notify(remarks, &event);
    }
  };
  const auto waitingBox = [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == QLatin1String("frmWaiting") && window->isVisible()) return window;
    return static_cast<QWidget*>(nullptr);
  };
  bool typed = false;
  QTimer::singleShot(0, main, [&] {
    press(Qt::Key_B, QStringLiteral("b"), now);
    typed = true;
  });
  for (int k = 0; k < 10000 && !typed; ++k) main->Repaint();
  ASSERT_TRUE(typed);
  now += 500;
  for (int k = 0; k < 10000 && !(waitingBox() && waitingBox()->windowHandle()->isExposed()); ++k)
    EXPECT_FALSE(main->StopWaiting(kWaitingForAnotherProgram));
  ASSERT_NE(waitingBox(), nullptr);
  EXPECT_FALSE(waitingBox()->isModal()) << "the box would take away what was typed before it showed";
  EXPECT_TRUE(waitingBox()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
      << "the box would take the keyboard from the screen";
  typed = false;
  QTimer::singleShot(0, main, [&] {
    press(Qt::Key_C, QStringLiteral("c"), now - 30);
    press(Qt::Key_X, QStringLiteral("x"), now + 5);
    press(Qt::Key_Dead_Circumflex, QString(), now + 10);
    typed = true;
  });
  for (int k = 0; k < 10000 && !typed; ++k) EXPECT_FALSE(main->StopWaiting(kWaitingForAnotherProgram));
  ASSERT_TRUE(typed);
  main->StopWaiting({});
  EXPECT_EQ(remarks->text().toStdString(), "") << "a key acted in the middle of the wait";
  EXPECT_TRUE(QTest::qWaitFor([remarks] { return remarks->text() == QLatin1String("bcx"); }, 20000))
      << remarks->text().toStdString();
  // The dead key typed while the box showed accents the next letter.
  now += 1000;
  press(Qt::Key_E, QStringLiteral("e"), now);
  EXPECT_TRUE(QTest::qWaitFor([remarks] { return remarks->text().size() > 3; }, 20000));
  EXPECT_EQ(remarks->text().toStdString(), "bcx\u00ea");
  // A second wait: a dead key typed into the box itself begins nothing the screen finishes.
  for (int k = 0; k < 10000 && !(waitingBox() && waitingBox()->windowHandle()->isExposed()); ++k)
    EXPECT_FALSE(main->StopWaiting(kWaitingForAnotherProgram));
  ASSERT_NE(waitingBox(), nullptr);
  QWidget* box = waitingBox();
  typed = false;
  QTimer::singleShot(0, main, [&] {
    // A look after the box showed: the box hears the clerk's key.
    now += 2000;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, Qt::Key_Dead_Circumflex, Qt::NoModifier, QString());
      event.setTimestamp(now);
      QSpontaneKeyEvent::setSpontaneous(&event);
      qApp->notify(box, &event);
    }
    typed = true;
  });
  for (int k = 0; k < 10000 && !typed; ++k) EXPECT_FALSE(main->StopWaiting(kWaitingForAnotherProgram));
  main->StopWaiting({});
  now += 1000;
  press(Qt::Key_E, QStringLiteral("e"), now);
  EXPECT_TRUE(QTest::qWaitFor([remarks] { return remarks->text().size() > 4; }, 20000));
  // Every key let go of by then, the release of the last among them.
  EXPECT_TRUE(QTest::qWaitFor([] { return !InputHeldDuringWork(); }, 20000));
  SetKeyClock({});
  EXPECT_EQ(remarks->text().toStdString(), "bcx\u00eae");
}

// The first wait of the program, its box over a run's dialog (modal, with the keyboard), in a
// copy of this program on Xvfb with openbox: Escape, the clerk's first key after a look at the
// box, stops the wait, typed where the keyboard is (the dialog); the box never takes the
// keyboard, and the dialog hears nothing of the Escape.
TEST_F(frmMainTest, DISABLED_EscapeStopsTheFirstWaitOverARunDialog) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "runs on an X server with a window manager (FirstWaitUnderAWindowManager starts one)";
  constexpr int kBound = 30000;
  LogIn();
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kBound));
  QDialog run(main);
  run.setObjectName(QStringLiteral("frmRunProcess"));
  run.setWindowTitle(QStringLiteral("Archive"));
  run.resize(400, 250);
  auto* field = new QLineEdit(&run);
  (new QVBoxLayout(&run))->addWidget(field);
  int runHeardEscape = 0;
  struct Counter : QObject {
    QDialog* dialog = nullptr;
    int* count = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
          (watched == dialog || watched == dialog->windowHandle() || dialog->isAncestorOf(qobject_cast<QWidget*>(watched))))
        ++*count;
      return false;
    }
  } counter;
  counter.dialog = &run;
  counter.count = &runHeardEscape;
  bool stopped = false;
  bool boxTookKeyboard = false;
  std::string failure;
  std::unique_ptr<ManagedDisplay::ServerTyping> escape;
  QTimer::singleShot(0, &run, [&] {
    // The dialog has the keyboard: the program's active window and the window system's focus.
    const auto focused = [&] {
      return QApplication::activeWindow() == &run && QGuiApplication::focusWindow() == run.windowHandle() &&
             field->hasFocus();
    };
    if (!QTest::qWaitFor(focused, kBound)) failure = "the dialog never had the keyboard";
    // The dialog's keys as it hands them to the program, behind every rule: an Escape the dialog
    // itself heard would close it.
    run.installEventFilter(&counter);
    // The run's statement waits for another program: the broker shows the wait and asks it again
    // and again whether the clerk stopped it.
    QElapsedTimer since;
    since.start();
    QElapsedTimer shown;
    while (failure.empty() && !stopped && since.elapsed() < kBound) {
      stopped = main->StopWaiting(kWaitingForAnotherProgram);
      QThread::msleep(20);
      QWidget* box = nullptr;
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("frmWaiting") && window->isVisible()) box = window;
      if (!box || !box->windowHandle()->isExposed()) continue;
      if (QApplication::activeWindow() == box) boxTookKeyboard = true;
      if (!shown.isValid()) shown.start();
      // The clerk reads the box a while, then presses Escape.
      if (!escape && shown.elapsed() > 1500)
        escape = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace({"Escape"}, 0));
    }
    main->StopWaiting({});
    run.accept();
  });
  run.exec();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(escape) << "the wait's box never showed";
  EXPECT_TRUE(stopped) << "the Escape did not stop the wait";
  EXPECT_FALSE(boxTookKeyboard) << "the wait's box took the keyboard from the run dialog";
  EXPECT_EQ(runHeardEscape, 0) << "the run dialog heard the Escape";
  if (escape) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return escape->Done(); }, kBound));
  }
}

TEST(FirstWaitUnderAWindowManager, EscapeStopsTheFirstWaitOverARunDialog) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{})) << failure;
  const ManagedDisplay::Run copy = desktop.RunTests(QStringLiteral("frmMainTest.DISABLED_EscapeStopsTheFirstWaitOverARunDialog"));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

TEST_F(frmMainTest, TheBrokersOwnTransactionKeepsTheClerkOut) {
  TestDatabase database;
  LogIn();
  ASSERT_TRUE(ChangeMode(13));
  auto* box = new QLineEdit(Form(13));
  box->show();
  std::shared_ptr<Broker> broker = main->GetBroker();
  ASSERT_EQ(broker->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName(),
            "Connection");
  {
    BrokerTransaction transaction(*broker);
    EXPECT_TRUE(main->InTransaction());
    TypeSoon(box, Qt::Key_Q, QStringLiteral("Q"));
    // The request's status events run the window's message processing inside the transaction.
    broker->Request(bkrDB_Query, {Variant(std::string("CREATE TABLE t (x INTEGER)"))});
    EXPECT_EQ(box->text(), "");
    transaction.Commit();
  }
  EXPECT_FALSE(main->InTransaction());
  EXPECT_EQ(main->StatusText(), "Ready");
  main->SetBroker(nullptr);
  broker.reset();
  LibraryState::Release();
}

TEST_F(frmMainTest, FontSizeChoiceIsSavedCheckedAndOffersToExit) {
  QAction* twelve = nullptr;
  for (QAction* item : main->findChildren<QAction*>(QStringLiteral("mnuPreferencesFontSizeChoice")))
    if (item->property("Index").toInt() == 12) twelve = item;
  ASSERT_NE(twelve, nullptr);
  ScriptedUser user{{"Exit now?", vbCancel}};
  twelve->trigger();
  EXPECT_EQ(user.shown(0).title, "Resize font");
  EXPECT_EQ(GetSetting("TarnwickDT", "Preferences", "FontSize"), "12");
  for (QAction* item : main->findChildren<QAction*>(QStringLiteral("mnuPreferencesFontSizeChoice")))
    EXPECT_EQ(item->isChecked(), item == twelve) << item->text().toStdString();
  EXPECT_EQ(Globals().NewFont->pointSize, 12);
  EXPECT_TRUE(main->isVisible());
}

// The schema's upgrade runs before the main window shows: a long step of it (the search
// indexes of a large database) tells the clerk in a window of its own, gone with the upgrade.
TEST_F(frmMainTest, TheUpgradesStatusShowsBeforeTheMainWindow) {
  main->hide();
  auto notify = [this](const char* text) {
    int16_t state = 1;
    std::string message = text;
    float percent = 0;
    main->StatusNotify(state, message, percent);
  };
  notify("Please Wait...");
  EXPECT_EQ(main->StartUpStatusText(), QString());  // only while start-up asks for it
  main->SetStartUpStatus(true);
  notify("Building the search index of citations (about 20 seconds)...");
  EXPECT_EQ(main->StartUpStatusText(), QStringLiteral("Building the search index of citations (about 20 seconds)..."));
  notify("");  // the step's end keeps the last word up until the upgrade ends
  EXPECT_FALSE(main->StartUpStatusText().isEmpty());
  main->SetStartUpStatus(false);
  EXPECT_EQ(main->StartUpStatusText(), QString());
}

}  // namespace
}  // namespace tw::test
