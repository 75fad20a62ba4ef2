// Every window a key opens over the work is a question to the one rule as it shows: the
// program's own dialogs, each under the rule the moment it shows; Close Date's date prompt and
// the docket's New take no Enter typed on. And under a window manager held back (Xvfb and
// openbox, started by the test), no key typed after the clerk's command is lost before the box
// it opens has the keyboard, and a German layout's AltGr characters reach the box's field.
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/citations/frmChooseStatuses.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/processes/frmReportParms.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/frmAbout.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmMessage.h"
#include "desktop/shell/frmPrintAssign.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/Dialog.h"
#include "reports/engine/Progress.h"
#include "reports/engine/frmPreview.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/StepPlayer.h"
#include "ui/CalendarDialog.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kWaitMsecs = 10000;
constexpr int kStepMsecs = 30000;
constexpr int kTries = 3;
constexpr int32_t kDocket = 22;

QWidget* OpenModal() { return QApplication::activeModalWidget(); }

bool DatePromptOpen() {
  QWidget* modal = OpenModal();
  return modal && modal->isVisible() && modal->objectName() == QLatin1String("frmDatePrompt");
}

// The clerk's look after the keys typed on: once the date prompt has shown (the command's work
// may show it after the last key), when it has gone again or would hear a key, whichever comes
// first. So the prompt is looked at after the whole time a typed-on key could have taken it,
// however slowly the machine shows it; `look` then sees whether it is still there.
PacedKeys::Step LookAtThePrompt(std::function<void()> look) {
  auto shown = std::make_shared<bool>(false);
  return {"the clerk looks, once the date prompt has shown",
          [shown](qint64) {
            if (DatePromptOpen()) *shown = true;
            return *shown && (!DatePromptOpen() || QuestionHearsKeys());
          },
          std::move(look), kWaitMsecs};
}

class OpeningBoxTest : public ScreenTest {
 public:
  OpeningBoxTest() {
    AddSetupScreens(screens);
    AddDocketScreens(screens);
  }

 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  }
  void TearDown() override {
    if (kept_) SetUserInterface(kept_);
    ScreenTest::TearDown();
  }
  // The program's own boxes (the date prompt as the clerk sees it), not the tests' stand-in.
  void ProgramsBoxes() { kept_ = SetUserInterface(&qt_); }

  int32_t Dockets() {
    auto rs = ado::Recordset::Create();
    rs->Open("select count(*) from Docket", db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Fields(0).Value().toInteger();
  }

  QtUserInterface qt_;
  UserInterface* kept_ = nullptr;
};

// Each of the program's own windows that take keys (the payment wizard, the run dialog and its
// log, report parameters, the preview and the report's progress box, the status chooser, the
// printer assignments, the database connection, About, the message form, the date prompt) is
// under the rule the moment it shows, and would not yet hear a key then: no list of call sites
// names them.
TEST_P(OpeningBoxTest, EveryWindowOfTheProgramIsUnderTheRuleAsItShows) {
  const struct {
    const char* name;
    std::function<QWidget*()> make;
  } rows[] = {
      {"the payment wizard", [this] { return new frmDetail(main); }},
      {"the run dialog", [this] { return new frmRunProcess(main); }},
      {"the run log", [this] { return new frmLogViewer(main); }},
      {"report parameters", [this] { return new frmReportParms(main); }},
      {"the preview", [] { return new rpt::frmPreview(); }},
      {"the status chooser", [this] { return new frmChooseStatuses(main); }},
      {"printer assignments", [this] { return new frmPrintAssign(main); }},
      {"the database connection", [this] { return new frmDBConnect(main); }},
      {"About", [this] { return new frmAbout(main); }},
      {"the message form", [this] { return new frmMessage(main); }},
      {"the date prompt", [this] { return new CalendarDialog(QDate(2004, 9, 3), main); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<QWidget> window(row.make());
    EXPECT_FALSE(IsGuardedQuestion(window.get())) << "under the rule before it showed";
    window->show();
    EXPECT_TRUE(IsGuardedQuestion(window.get()));
    EXPECT_FALSE(QuestionHearsKeys(window.get())) << "it would hear a key the moment it shows";
    window->hide();
  }
  // The report's progress box, one for every report, shown by the report's status.
  rpt::ProgressStatus("Printing");
  QWidget* progress = &rpt::Dialog::Instance();
  EXPECT_TRUE(IsGuardedQuestion(progress)) << "the report's progress box";
  EXPECT_FALSE(QuestionHearsKeys(progress)) << "the report's progress box would hear a key the moment it shows";
  rpt::ProgressStatus("");
}

// Close Date by keys: Alt+P, L; the clerk reads "Close Business Day" and presses Enter, and an
// Enter follows 150 ms later (a second press of a clerk who saw nothing happen at once): the date
// prompt opened by the first takes nothing of the second. It waits, under the rule; the clerk's
// Escape after a look closes it, and the business day is as it was.
TEST_P(OpeningBoxTest, ASecondEnterClosesNoBusinessDay) {
  ProgramsBoxes();
  const std::string closed = GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "Closed");
  const std::string opened = GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "Opened");
  const double paymentDate = Globals().PaymentDate;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    ActivateForKeys(main);
    PacedKeys clerk;
    bool promptWaited = false;
    bool promptGuarded = false;
    const std::string failed = clerk.Play({
        clerk.Key(QStringLiteral("Alt+P"), 65),
        clerk.Key(QStringLiteral("L"), 65),
        {"Close Business Day asks", [](qint64) { return qobject_cast<QMessageBox*>(OpenModal()) != nullptr; }, {},
         kWaitMsecs},
        clerk.Key(QStringLiteral("Enter"), 0),
        clerk.Key(QStringLiteral("Enter"), 150),
        LookAtThePrompt([&] {
          promptWaited = DatePromptOpen();
          promptGuarded = promptWaited && IsGuardedQuestion(OpenModal());
        }),
        {"the date prompt would hear the clerk", [](qint64) { return DatePromptOpen() && QuestionHearsKeys(); }, {},
         kWaitMsecs},
        clerk.Key(QStringLiteral("Escape"), 0),
        {"the date prompt has closed", [](qint64) { return OpenModal() == nullptr; }, {}, kWaitMsecs},
    });
    // The two Enters a look apart: the second was the clerk's own after reading the prompt.
    if (clerk.LongestGap(3, 4) >= kClerksLookMsecs && attempt < kTries) {
      std::cout << "  typed again: the machine held the two Enters a look apart\n";
      if (QWidget* modal = OpenModal()) modal->hide();
      continue;
    }
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(promptWaited) << "the second Enter took the date prompt";
    EXPECT_TRUE(promptGuarded) << "the date prompt was not under the rule";
    break;
  }
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "Closed"), closed);
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "Opened"), opened);
  EXPECT_EQ(Globals().PaymentDate, paymentDate);
}

// On the docket list, Ctrl+N and Return typed on at 65 ms: the court date prompt Ctrl+N opened
// takes nothing of the Return, and no docket is made; the clerk's Escape after a look closes it.
TEST_P(OpeningBoxTest, CtrlNAndReturnTypedOnMakeNoDocket) {
  ProgramsBoxes();
  const int32_t before = Dockets();
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    ActivateForKeys(main);
    ASSERT_TRUE(ChangeMode(kDocket));
    QCoreApplication::processEvents();
    ActivateForKeys(main);
    PacedKeys clerk;
    bool promptWaited = false;
    const std::string failed = clerk.Play({
        clerk.Key(QStringLiteral("Ctrl+N"), 65),
        clerk.Key(QStringLiteral("Enter"), 65),
        LookAtThePrompt([&] { promptWaited = DatePromptOpen(); }),
        {"the date prompt would hear the clerk", [](qint64) { return DatePromptOpen() && QuestionHearsKeys(); }, {},
         kWaitMsecs},
        clerk.Key(QStringLiteral("Escape"), 0),
        {"the date prompt has closed", [](qint64) { return OpenModal() == nullptr; }, {}, kWaitMsecs},
    });
    if (clerk.LongestGap(0, 2) >= kClerksLookMsecs && attempt < kTries) {
      std::cout << "  typed again: the machine held Ctrl+N and Enter a look apart\n";
      if (QWidget* modal = OpenModal()) modal->hide();
      continue;
    }
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(promptWaited) << "the Enter typed on took the date prompt";
    break;
  }
  EXPECT_EQ(Dockets(), before) << "a docket was made";
}

TARNWICK_SCREEN_BACKENDS(OpeningBoxTest);

// Under a window manager, in a copy of this program: real keys through the X server.

// Presses keys (xdotool's names) on the X server's keyboard, waiting until they are sent.
void Keys(const QStringList& keys) {
  QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
  arguments << keys;
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), arguments).failure, "") << keys.join(u' ').toStdString();
}

// What each input or password box took when it closed: its text, and whether it was accepted.
class BoxAnswers : public QObject {
 public:
  BoxAnswers() { qApp->installEventFilter(this); }
  ~BoxAnswers() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      if (auto* box = qobject_cast<QInputDialog*>(watched)) texts.push_back(box->textValue().toStdString());
    return false;
  }
  std::vector<std::string> texts;
};

QInputDialog* OpenInputBox() {
  auto* box = qobject_cast<QInputDialog*>(OpenModal());
  return box && box->isVisible() ? box : nullptr;
}

class OpeningBoxManaged : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (KeysReachTheOpeningBox starts one)";
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    scripted_ = SetUserInterface(nullptr);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }
  void TearDown() override {
    if (typing_) typing_->kill();
    typing_.reset();
    if (scripted_) SetUserInterface(scripted_);
    ScreenTest::TearDown();
  }

  bool MainTakesKeys() const {
    return QApplication::activeWindow() == main && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && ManagedDisplay::KeysGoElsewhere(*main).empty();
  }

  // Once `ready`, `keys` (xdotool's names: the command that opens a box, and what is typed on
  // into it) typed on at `pace` ms a key, with the window manager held back from the moment the
  // keys begin until they are all typed (at least half a second); then, once the box would hear
  // the clerk, the clerk's Enter. Answers what the box took.
  std::string TypedOn(const std::function<bool()>& ready, const QStringList& keys, int pace, std::string* failure) {
    BoxAnswers answers;
    std::unique_ptr<ManagedDisplay::HeldManager> held;
    QElapsedTimer heldFor;
    StepPlayer player(kStepMsecs, [this] {
      QWidget* focus = QApplication::focusWidget();
      return std::string("; focus: ") + (focus ? focus->objectName().toStdString() : "none") +
             "; keys: " + ManagedDisplay::KeysGoElsewhere(*main) +
             "; open box: " + (OpenInputBox() ? OpenInputBox()->textValue().toStdString() : "none");
    });
    *failure = player.Play({
        {"the screen takes keys", [&] { return MainTakesKeys() && ready(); },
         [&] {
           held = std::make_unique<ManagedDisplay::HeldManager>(main->internalWinId());
           heldFor.start();
           typing_ = std::make_unique<QProcess>();
           typing_->start(QStringLiteral("xdotool"), QStringList{"key", "--delay", QString::number(pace)} + keys);
         }},
        {"the keys are typed, the manager held half a second",
         [&] { return typing_->state() == QProcess::NotRunning && heldFor.elapsed() >= 500; },
         [&] {
           if (!held->Held()) ADD_FAILURE() << "the window manager was not held: " << held->Failure();
           held.reset();
         },
         false},  // the box cannot be seen before the manager is let go
        {"the box has the keyboard and would hear the clerk",
         [] { return OpenInputBox() && QApplication::activeWindow() == OpenInputBox() && QuestionHearsKeys(); },
         [] { Keys({"Return"}); }},
        {"the box has closed", [] { return OpenInputBox() == nullptr; }, {}},
    });
    if (typing_) {
      EXPECT_EQ(typing_->exitCode(), 0) << typing_->readAllStandardError().toStdString();
    }
    return answers.texts.empty() ? std::string("(no box)") : answers.texts.back();
  }

  std::string GoTo(const QStringList& typed, int pace, std::string* failure) {
    return TypedOn([] { return true; }, QStringList{"ctrl+a"} + typed, pace, failure);
  }

  UserInterface* scripted_ = nullptr;
  std::unique_ptr<QProcess> typing_;
};

// Ctrl+A and 0001001000 at 65 ms while the window manager is held back: the box Go To opens
// gets every digit, in order, from the first.
TEST_P(OpeningBoxManaged, DISABLED_GoToTypedOnWhileTheManagerIsHeld) {
  std::string failure;
  const std::string took = GoTo(QStringLiteral("0 0 0 1 0 0 1 0 0 0").split(u' '), 65, &failure);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(took, "0001001000") << "what the Go To box took";
}

// A German layout: park@city at 200 ms a key into the box Go To opens (the @ is AltGr+Q), and
// pw@2026 into Change Date's password box, with the manager held back: every character reaches
// the field.
TEST_P(OpeningBoxManaged, DISABLED_GermanAltGrLettersReachTheBox) {
  const ManagedDisplay::Ran layout =
      ManagedDisplay::Command(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("de")});
  ASSERT_EQ(layout.failure, "");
  std::string failure;
  const std::string took = GoTo({"p", "a", "r", "k", "at", "c", "i", "t", "y"}, 200, &failure);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(took, "park@city") << "what the Go To box took";
  // Change Date's password box by Alt+P, D, and pw@2026 typed on at 200 ms.
  const std::string password = TypedOn([] { return true; }, {"alt+p", "d", "p", "w", "at", "2", "0", "2", "6"}, 200,
                                       &failure);
  ManagedDisplay::Command(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
  EXPECT_EQ(failure, "");
  EXPECT_EQ(password, "pw@2026") << "what the password box took";
}

TARNWICK_SCREEN_BACKENDS(OpeningBoxManaged);

// The cases above in a copy of this program on Xvfb with openbox, on SQLite. Skipped only where
// those programs, xdotool or setxkbmap are missing (scripts/install-deps installs them).
class KeysReachTheOpeningBox : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysReachTheOpeningBox, UnderAHeldWindowManager) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool", "setxkbmap"}); !missing.empty())
    GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("OpeningBoxManaged.DISABLED_%1/SQLite").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, KeysReachTheOpeningBox,
                         ::testing::Values("GoToTypedOnWhileTheManagerIsHeld", "GermanAltGrLettersReachTheBox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw::test
