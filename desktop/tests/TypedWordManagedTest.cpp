// Under a window manager, the shortest way to the typed word that a slow clerk's pause once
// answered a question with: Alt+S, O; `COUNTY` into the jurisdiction and Enter, which leave the
// keyboard on COUNTY's list with no record opened; `20.10.020` and Enter, the list's type-ahead,
// which open 20.10.020 in its section; `V`; Shift+Tab ×3 back to the jurisdiction; `CITY` at
// 450 ms a key.
// Every key of the word goes to the jurisdiction; the pause after it asks nothing; the program's
// own "Save changes?" opens only at the clerk's Enter, which it does not take; the clerk's Escape,
// once the question has shown a while, answers it; section V is not stored and is still on the
// screen.
// A word left open while the clerk types into another program (a second X client) ends nothing
// and asks nothing there; it goes on at the clerk's return. A close by the window manager
// (Alt+F4) with a word open in the open record's fine allocation asks about the word's choice.
// Real keys through the X server (xdotool, typing on its own while the program runs), in a copy
// of this program on Xvfb with openbox, with the program's own message boxes. Each step types
// only once the control it types into takes keys: the window shown, active, with the X server's
// keyboard and no box over it, the control holding the focus.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/WorkingAgency.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;
constexpr int kOrdinances = 5;

// Presses keys (xdotool's names: "Return", "shift+Tab", "alt+s") on the X server's keyboard,
// waiting until they are sent: for the keys no question can come between.
void Keys(const QStringList& keys) {
  QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
  arguments << keys;
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), arguments).failure, "") << keys.join(u' ').toStdString();
}

// Types `text` on the X server's keyboard, waiting until it is sent.
void Typed(const QString& text) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {"type", "--delay", "20", text}).failure, "")
      << text.toStdString();
}

// The window the X server gives the keys to.
WId XFocus() {
  const ManagedDisplay::Ran ran = ManagedDisplay::Command(QStringLiteral("xdotool"), {"getwindowfocus"});
  return ran.failure.empty() ? ran.output.trimmed().toULongLong() : 0;
}

QString Focus() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

QMessageBox* ShownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Every letter the program's widgets take, with the window that took it ("main" or the text
// of a message box), and every message box shown, with the letters taken before it showed.
class Watch : public QObject {
 public:
  Watch() { qApp->installEventFilter(this); }
  ~Watch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) boxes.push_back({box->text().toStdString(), letters.size()});
    // A key's first receiver is the focus widget; its parents see it again when it passes on.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && watched == QApplication::focusWidget()) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text.size() == 1 && text[0].isLetter()) {
        auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(watched)->window());
        letters.push_back({text.toUpper().toStdString(), box ? box->text().toStdString() : std::string("main")});
      }
    }
    return false;
  }
  struct Letter {
    std::string letter;
    std::string window;
  };
  struct Box {
    std::string text;
    size_t lettersBefore;
  };
  std::vector<Letter> letters;
  std::vector<Box> boxes;
};

class TypedWordManaged : public ScreenTest {
 public:
  TypedWordManaged() { AddSetupScreens(screens); }

 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (TypedWordUnderAWindowManager starts one)";
    BuildWorkingAgency(*db());
    db()->Execute(
        "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(601, 2, 1, 'COUNTY', 'County', 0)");
    db()->Execute(
        "insert into ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, OrdinancePrint, SetAmt, "
        "EarlyAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, EffectiveDate1, DeletedRecord) values ((select UniqueID "
        "from config where ConfigID = 601 and ElementID = 2), '20.10.010', '20', '10', 'NO PARKING', '20.10.010', "
        "400000, 300000, 0, 'FINE', 'COURT', '2004-01-01', 0), ((select UniqueID from config where ConfigID = 601 "
        "and ElementID = 2), '20.10.020', '20', '10', 'NO STOPPING', '20.10.020', 400000, 300000, 0, 'FINE', "
        "'COURT', '2004-01-01', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    scripted_ = SetUserInterface(nullptr);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }
  void TearDown() override {
    if (scripted_) SetUserInterface(scripted_);
    if (typing_) typing_->kill();
    typing_.reset();
    // Leaving the mode asks about the typed work: nothing is kept.
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    ScreenTest::TearDown();
  }

  // The section and fine allocation stored for each of COUNTY's ordinances.
  std::string Stored() {
    auto rs = ado::Recordset::Create();
    rs->Open("select OrdinanceNo, Section, FineAllocGroup from ordinance where OrdinanceNo like '20.10.0%' "
             "order by OrdinanceNo",
             db(), ado::adOpenStatic, ado::adLockReadOnly);
    std::string stored;
    for (; !rs->Eof(); rs->MoveNext())
      stored += rs->Fields(0).Value().toText() + " " + rs->Fields(1).Value().toText() + " " +
                rs->Fields(2).Value().toText() + "; ";
    return stored;
  }

  bool Active() const { return QApplication::activeWindow() == main; }

  // Whether `name` takes the keys typed now: the main window shown, enabled and active, with the
  // X server's keyboard and no box over it, and `name` holding the focus.
  bool TakesKeys(const char* name) const {
    QWidget* focus = QApplication::focusWidget();
    return main->isVisible() && main->isEnabled() && Active() && !ShownBox() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && focus && focus->objectName() == QLatin1String(name) &&
           focus->isEnabled() && focus->isVisible() && XFocus() == main->internalWinId();
  }

  QWidget* Control(const char* name) const {
    return Modes().GetModeForm(kOrdinances)->findChild<QWidget*>(QLatin1String(name));
  }
  bool Hidden(const char* name) const { return !Control(name)->isVisible(); }

  // The steps from the idle screen to 20.10.020 opened from COUNTY's list by its type-ahead, the
  // keyboard in its section.
  std::vector<StepPlayer::Step> OpenByTypeAhead() {
    return {
        {"the main window has the keyboard", [this] { return Active() && XFocus() == main->internalWinId(); },
         [] { Keys({"alt+s", "o"}); }},
        {"Alt+S, O opens the ordinances on the jurisdiction",
         [this] { return Modes().CurrentMode() == kOrdinances && TakesKeys("cboJurisdiction"); },
         [] {
           Typed(QStringLiteral("COUNTY"));
           Keys({"Return"});
         }},
        // One key does one thing: the Enter that ended the word chose COUNTY, whose list took the
        // keyboard, and opened no record.
        {"COUNTY and Enter leave the keyboard on COUNTY's list with no record opened",
         [this] { return TakesKeys("lvOrdinances") && Hidden("cOrdSection") && watch_.boxes.empty(); },
         [] {
           Typed(QStringLiteral("20.10.020"));
           Keys({"Return"});
         }},
        {"the list's type-ahead and Enter open 20.10.020 in its section",
         [this] {
           return TakesKeys("cOrdSection") &&
                  static_cast<QLineEdit*>(Control("cOrdinanceNo"))->text() == QLatin1String("20.10.020");
         },
         {}},
    };
  }

  Watch watch_;
  UserInterface* scripted_ = nullptr;
  std::unique_ptr<QProcess> typing_;
};

TEST_P(TypedWordManaged, DISABLED_OrdinanceSectionThenCity) {
  auto* screen = Modes().GetModeForm(kOrdinances);
  auto* jurisdiction = screen->findChild<QComboBox*>(QStringLiteral("cboJurisdiction"));
  auto* section = screen->findChild<QLineEdit*>(QStringLiteral("cOrdSection"));
  ASSERT_TRUE(jurisdiction && section);
  size_t wordFrom = 0;
  QElapsedTimer sinceTyped;
  QElapsedTimer sinceAsked;
  bool askedAtThePause = false;
  QString shownAtThePause;
  StepPlayer player(kStepMsecs, [] {
    return "; focus: " + Focus().toStdString() +
           (ShownBox() ? "; a box is open: " + ShownBox()->text().toStdString() : std::string());
  });
  std::vector<StepPlayer::Step> steps = OpenByTypeAhead();
  steps.back().act = [] { Typed(QStringLiteral("V")); };
  steps.insert(steps.end(), {
      {"the section shows V", [&] { return section->text() == QLatin1String("V"); },
       [] { Keys({"shift+Tab", "shift+Tab", "shift+Tab"}); }},
      {"Shift+Tab ×3 reaches the jurisdiction, with nothing asked",
       [this] { return TakesKeys("cboJurisdiction") && watch_.boxes.empty(); },
       [&] {
         // The word goes on its own, 450 ms a key, while the program runs: a box that opened in
         // the middle of it would get the rest, as it would get a clerk's.
         wordFrom = watch_.letters.size();
         typing_ = std::make_unique<QProcess>();
         typing_->start(QStringLiteral("xdotool"), {"type", "--delay", "450", "CITY"});
       }},
      {"the word is typed",
       [&] {
         if (typing_->state() != QProcess::NotRunning) return false;
         sinceTyped.start();
         return true;
       },
       {}},
      {"a pause past the keyboard interval after the word",
       [&] { return ShownBox() || sinceTyped.elapsed() > QApplication::keyboardInputInterval() + 1000; },
       [&] {
         askedAtThePause = ShownBox() != nullptr;
         shownAtThePause = jurisdiction->currentText();
         if (!askedAtThePause) Keys({"Return"});
       }},
      {"the clerk's Enter asks", [] { return ShownBox() && QApplication::activeWindow() == ShownBox(); },
       [&] { sinceAsked.start(); }},
      {"the question has shown for a second", [&] { return sinceAsked.elapsed() > 1000; },
       [] { Keys({"Escape"}); }},
      {"no box is open and the main window has the keyboard",
       [this] { return !ShownBox() && Active() && XFocus() == main->internalWinId(); }, {}},
  });
  const std::string failed = player.Play(std::move(steps));
  EXPECT_EQ(failed, "");
  EXPECT_EQ(typing_->exitCode(), 0) << typing_->readAllStandardError().toStdString();
  EXPECT_FALSE(askedAtThePause) << "the pause after the word asked";
  EXPECT_EQ(shownAtThePause.toStdString(), "CITY") << "the jurisdiction shown at the pause";
  std::string word;
  std::string windows;
  for (size_t i = wordFrom; i < watch_.letters.size(); ++i) {
    word += watch_.letters[i].letter;
    windows += (windows.empty() ? "" : ", ") + watch_.letters[i].window;
  }
  EXPECT_EQ(word, "CITY") << "the letters the program took after Shift+Tab";
  EXPECT_EQ(windows, "main, main, main, main") << "the windows that took them";
  // CITY is another jurisdiction than the one the typed section's record came from: its choice
  // asks, once, at the clerk's Enter.
  ASSERT_EQ(watch_.boxes.size(), 1u);
  EXPECT_EQ(watch_.boxes[0].text, "Save changes?");
  EXPECT_EQ(watch_.boxes[0].lettersBefore, wordFrom + 4) << "the question opened before the word had ended";
  EXPECT_EQ(Stored(), "20.10.010 20 FINE; 20.10.020 20 FINE; ") << "what is stored";
  EXPECT_EQ(section->text().toStdString(), "V") << "the section on the screen";
}

// The clerk types part of a word into the jurisdiction beside a typed section and turns to
// another program (xev, a second X client that takes the keyboard and says which keys reach it),
// types `notes` and Enter there, and comes back: nothing asked while away, every key reached the
// other program, and the word goes on with the clerk's `TY`; the clerk's Enter asks.
TEST_P(TypedWordManaged, DISABLED_AnotherProgramTakesTheKeyboardMidWord) {
  auto* jurisdiction = Control("cboJurisdiction");
  auto* section = static_cast<QLineEdit*>(Control("cOrdSection"));
  QProcess other;
  QByteArray heard;  // what the other program says it got
  const auto otherHeard = [&] {
    heard += other.readAllStandardOutput();
    return heard;
  };
  // The key presses xev reports, by their keysym names ("n, o, t, e, s, Return").
  const auto keysHeard = [&] {
    // Each event is a paragraph: "KeyPress event, ..." and, two lines on, "(keysym 0x6e, n)".
    QStringList keys;
    for (const QString& event : QString::fromLatin1(otherHeard()).split(QStringLiteral("\n\n"))) {
      const qsizetype at = event.indexOf(QLatin1String("keysym 0x"));
      if (!event.trimmed().startsWith(QLatin1String("KeyPress")) || at < 0) continue;
      const QString rest = event.mid(at);
      keys << rest.mid(rest.indexOf(QLatin1String(", ")) + 2).section(u')', 0, 0);
    }
    return keys.join(QStringLiteral(", "));
  };
  bool askedWhileAway = false;
  bool typingWhileAway = false;
  QString shownWhileAway;
  std::string storedWhileAway;
  QElapsedTimer sinceAsked;
  StepPlayer player(kStepMsecs, [&] {
    return "; focus: " + Focus().toStdString() +
           (ShownBox() ? "; a box is open: " + ShownBox()->text().toStdString() : std::string()) +
           "; the other program heard: " + keysHeard().toStdString();
  });
  std::vector<StepPlayer::Step> steps = OpenByTypeAhead();
  steps.back().act = [] { Typed(QStringLiteral("V")); };
  steps.insert(steps.end(), {
      {"the section shows V", [&] { return section->text() == QLatin1String("V"); },
       [] { Keys({"shift+Tab", "shift+Tab", "shift+Tab"}); }},
      {"Shift+Tab ×3 reaches the jurisdiction", [this] { return TakesKeys("cboJurisdiction"); },
       [] { Typed(QStringLiteral("CI")); }},
      {"CI is being typed into the jurisdiction",
       [&] { return TypedWord::Typing(jurisdiction) && static_cast<QComboBox*>(jurisdiction)->currentText() == "CITY"; },
       [&] {
         other.start(QStringLiteral("xev"), {"-event", "keyboard", "-event", "focus", "-name", "tarnwick-notes"});
       }},
      // The clerk turns to it, as a click on it or the window manager's Alt+Tab would.
      {"the other program's window is shown",
       [] {
         return ManagedDisplay::Command(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^tarnwick-notes$"})
             .failure.empty();
       },
       [] {
         const ManagedDisplay::Ran ran = ManagedDisplay::Command(
             QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^tarnwick-notes$", "windowactivate"});
         EXPECT_EQ(ran.failure, "");
       }},
      {"the other program has the keyboard",
       [&] {
         return other.state() == QProcess::Running && otherHeard().contains("FocusIn") && !Active() &&
                XFocus() != main->internalWinId();
       },
       [] { Typed(QStringLiteral("notes")); Keys({"Return"}); }},
      {"the other program heard every key", [&] { return keysHeard() == QLatin1String("n, o, t, e, s, Return"); },
       [&] {
         askedWhileAway = !watch_.boxes.empty();
         typingWhileAway = TypedWord::Typing(jurisdiction);
         shownWhileAway = static_cast<QComboBox*>(jurisdiction)->currentText();
         storedWhileAway = Stored();
         other.terminate();
       }},
      {"the clerk is back on the jurisdiction", [this] { return TakesKeys("cboJurisdiction"); },
       [] { Typed(QStringLiteral("TY")); Keys({"Return"}); }},
      {"the clerk's Enter asks", [] { return ShownBox() && QApplication::activeWindow() == ShownBox(); },
       [&] { sinceAsked.start(); }},
      {"the question has shown for a second", [&] { return sinceAsked.elapsed() > 1000; },
       [] { Keys({"Escape"}); }},
      {"no box is open and the main window has the keyboard",
       [this] { return !ShownBox() && Active() && XFocus() == main->internalWinId(); }, {}},
  });
  const std::string failed = player.Play(std::move(steps));
  if (other.state() != QProcess::NotRunning) other.kill();
  other.waitForFinished(5000);
  EXPECT_EQ(failed, "");
  EXPECT_FALSE(askedWhileAway) << "a question opened while the clerk typed into the other program";
  EXPECT_TRUE(typingWhileAway) << "the word ended when the keyboard went to the other program";
  EXPECT_EQ(shownWhileAway.toStdString(), "CITY");
  EXPECT_EQ(storedWhileAway, "20.10.010 20 FINE; 20.10.020 20 FINE; ");
  std::vector<std::string> boxes;
  for (const Watch::Box& box : watch_.boxes) boxes.push_back(box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"Save changes?"}) << "the questions asked";
  EXPECT_EQ(Stored(), "20.10.010 20 FINE; 20.10.020 20 FINE; ") << "what is stored";
  EXPECT_EQ(section->text().toStdString(), "V") << "the section on the screen";
}

// With COURT typed into the open record's fine allocation and no key after it, the window
// manager's close (Alt+F4) ends the word first: "Save changes?" asks about COURT, and the clerk's
// Escape keeps the program, the screen and the database as they were.
TEST_P(TypedWordManaged, DISABLED_AltF4AsksAboutTheWord) {
  auto* allocation = static_cast<QComboBox*>(Control("cboOrdAllocation"));
  QElapsedTimer sinceTyped;
  QElapsedTimer sinceAsked;
  StepPlayer player(kStepMsecs, [] {
    return "; focus: " + Focus().toStdString() +
           (ShownBox() ? "; a box is open: " + ShownBox()->text().toStdString() : std::string());
  });
  std::vector<StepPlayer::Step> steps = OpenByTypeAhead();
  steps.back().act = [] { Keys(QStringList(11, QStringLiteral("Tab"))); };
  steps.insert(steps.end(), {
      {"Tab ×11 reaches the fine allocation", [this] { return TakesKeys("cboOrdAllocation"); },
       [&] { Typed(QStringLiteral("COURT")); }},
      {"COURT is being typed",
       [&] {
         if (!TypedWord::Typing(allocation) || allocation->currentText() != QLatin1String("COURT")) return false;
         sinceTyped.start();
         return true;
       },
       {}},
      {"a second after the word", [&] { return sinceTyped.elapsed() > 1000; }, [] { Keys({"alt+F4"}); }},
      {"the window manager's close asks \"Save changes?\"",
       [] { return ShownBox() && QApplication::activeWindow() == ShownBox(); }, [&] { sinceAsked.start(); }},
      {"the question has shown for a second", [&] { return sinceAsked.elapsed() > 1000; },
       [] { Keys({"Escape"}); }},
      {"the program is still there with the keyboard", [this] { return TakesKeys("cboOrdAllocation"); }, {}},
  });
  const std::string failed = player.Play(std::move(steps));
  EXPECT_EQ(failed, "");
  std::vector<std::string> boxes;
  for (const Watch::Box& box : watch_.boxes) boxes.push_back(box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"Save changes?"}) << "the questions asked";
  EXPECT_EQ(Modes().CurrentMode(), kOrdinances);
  EXPECT_EQ(allocation->currentText().toStdString(), "COURT");
  EXPECT_EQ(Stored(), "20.10.010 20 FINE; 20.10.020 20 FINE; ") << "what is stored";
}

TARNWICK_SCREEN_BACKENDS(TypedWordManaged);

// The cases above, each in a copy of this program on Xvfb with openbox, on each backend. Skipped
// only where those programs, xdotool or xev are missing (scripts/install-deps installs them).
class TypedWordUnderAWindowManager : public ::testing::TestWithParam<std::tuple<const char*, ado::Backend>> {};

TEST_P(TypedWordUnderAWindowManager, RunsTheCase) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool", "xev"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy = desktop.RunTests(QStringLiteral("TypedWordManaged.DISABLED_%1/%2")
                                                        .arg(QLatin1String(std::get<0>(GetParam())))
                                                        .arg(QString::fromStdString(TestDatabase::Name(std::get<1>(GetParam())))));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, TypedWordUnderAWindowManager,
                         ::testing::Combine(::testing::Values("OrdinanceSectionThenCity",
                                                              "AnotherProgramTakesTheKeyboardMidWord",
                                                              "AltF4AsksAboutTheWord"),
                                            ::testing::ValuesIn(TestDatabase::Backends())),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, ado::Backend>>& info) {
                           return std::string(std::get<0>(info.param)) + "_" + TestDatabase::Name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tw::test
