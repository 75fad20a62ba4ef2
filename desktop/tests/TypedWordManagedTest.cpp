// Under a window manager, the shortest way to the typed word that a slow clerk's pause once
// answered a question with: Alt+S, O; `COUNTY` into the jurisdiction and Enter, which opens
// 20.10.010 in its section; `V`; Shift+Tab ×3 back to the jurisdiction; `CITY` at 450 ms a key.
// Every key of the word goes to the jurisdiction; the pause after it asks nothing; the program's
// own "Save changes?" opens only at the clerk's Enter, which it does not take; the clerk's Escape,
// once the question has shown a while, answers it; section V is not stored and is still on the
// screen.
// Real keys through the X server (xdotool, typing on its own while the program runs), in a copy
// of this program on Xvfb with openbox, with the program's own message boxes.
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
        "400000, 300000, 0, 'FINE', 'COURT', '2004-01-01', 0)");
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

  std::string Section() {
    auto rs = ado::Recordset::Create();
    rs->Open("select Section from ordinance where OrdinanceNo = '20.10.010'", db(), ado::adOpenStatic,
             ado::adLockReadOnly);
    return rs->Eof() ? std::string("(no row)") : rs->Fields(0).Value().toText();
  }

  bool Active() const { return QApplication::activeWindow() == main; }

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
  const std::string failed = player.Play({
      {"the main window has the keyboard", [this] { return Active() && XFocus() == main->internalWinId(); },
       [] { Keys({"alt+s", "o"}); }},
      {"Alt+S, O opens the ordinances on the jurisdiction",
       [] { return Modes().CurrentMode() == kOrdinances && Focus() == QLatin1String("cboJurisdiction"); },
       [] {
         Typed(QStringLiteral("COUNTY"));
         Keys({"Return"});
       }},
      {"COUNTY and Enter open 20.10.010 in its section",
       [&] {
         return jurisdiction->currentText() == QLatin1String("COUNTY") && Focus() == QLatin1String("cOrdSection");
       },
       [] { Typed(QStringLiteral("V")); }},
      {"the section shows V", [&] { return section->text() == QLatin1String("V"); },
       [] { Keys({"shift+Tab", "shift+Tab", "shift+Tab"}); }},
      {"Shift+Tab ×3 reaches the jurisdiction, with nothing asked",
       [this] { return Focus() == QLatin1String("cboJurisdiction") && watch_.boxes.empty(); },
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
  EXPECT_EQ(Section(), "20") << "the section stored";
  EXPECT_EQ(section->text().toStdString(), "V") << "the section on the screen";
}

TARNWICK_SCREEN_BACKENDS(TypedWordManaged);

// The case above in a copy of this program on Xvfb with openbox, on each backend. Skipped only
// where those programs or xdotool are missing (scripts/install-deps installs them).
class TypedWordUnderAWindowManager : public ::testing::TestWithParam<ado::Backend> {};

TEST_P(TypedWordUnderAWindowManager, TheWordNeverAnswersTheQuestion) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy = desktop.RunTests(
      QStringLiteral("TypedWordManaged.DISABLED_OrdinanceSectionThenCity/%1")
          .arg(QString::fromStdString(TestDatabase::Name(GetParam()))));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, TypedWordUnderAWindowManager, ::testing::ValuesIn(TestDatabase::Backends()),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) {
                           return TestDatabase::Name(info.param);
                         });

}  // namespace
}  // namespace tw::test
