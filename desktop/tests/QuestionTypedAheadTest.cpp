// Keys a clerk types on while the program raises a question never answer it: leaving the
// ordinances by the menu's keys asks "Do you wish to remove expired Ordinance from the
// Handhelds?" (Yes by default), and keys typed on at any clerk's pace, 65 to 700 ms a key, into
// the question as it opens (Y, N, Enter, Space, Alt+Y, Tab then Space, Ctrl+S, Ctrl+N, digits) do
// nothing to it: it still waits, no ordinance is withdrawn, and the clerk's own N, once the
// keyboard has been quiet for a look, answers it.
// By real key events through the event loop on each backend (the box the tests' stand-in
// answers by the keys that reach it, under the program's rule), and once in a copy of this
// program on Xvfb with openbox, with the program's own box and real keys through the X server
// (typed by the X server itself at the pace), where a Ctrl key reaches a window in a display's
// order.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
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
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/WorkingAgency.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int32_t kOrdinances = 5;
constexpr int32_t kOfficers = 8;
constexpr int kTries = 3;
constexpr int kQuestionMsecs = 10000;
constexpr int kStepMsecs = 30000;
constexpr int kPace = 65;
const char kExpiryQuestion[] = "Do you wish to remove expired Ordinance from the Handhelds?";

QMessageBox* OpenQuestion() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

QMessageBox* ShownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Notes when each message box showed.
class BoxShows : public QObject {
 public:
  BoxShows() { qApp->installEventFilter(this); }
  ~BoxShows() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
      texts.push_back(static_cast<QMessageBox*>(watched)->text().toStdString());
      at.push_back(MonotonicMsecs());
    }
    return false;
  }
  std::vector<std::string> texts;
  std::vector<qint64> at;
};

// An agency with an ordinance past its end date that the handhelds hold: Yes to the expiry
// question withdraws it from them.
class QuestionTypedAheadBase : public ScreenTest {
 public:
  QuestionTypedAheadBase() { AddSetupScreens(screens); }

 protected:
  void AddExpiredOrdinance() {
    BuildWorkingAgency(*db());
    db()->Execute(
        "insert into ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, OrdinancePrint, SetAmt, "
        "EarlyAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, EffectiveDate1, EffectiveDate2, DeletedRecord) values "
        "((select min(UniqueID) from config where ConfigID = 601), '30-9', '30', '9', 'OLD METER', '30-9', 250000, "
        "0, 0, 'FINE', 'COURT', '2003-01-01', '2004-06-30', 0)");
    db()->Execute(
        "insert into hhmodordinance (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) select 'Ordinance', 1, "
        "UniqueID, UniqueID + 1000, 0, 0 from ordinance where OrdinanceNo = '30-9'");
  }

  // The expired ordinance on the handhelds again, as a case begins: a case typed again after a
  // machine held its keys apart may have withdrawn it.
  void KeepOnTheHandhelds() { db()->Execute("update hhmodordinance set ModiAttrib = 0, DelAttrib = 0"); }

  // The handhelds' flags of the expired ordinance: "0/0" until it is withdrawn.
  std::string Flags() {
    auto rs = ado::Recordset::Create();
    rs->Open("select h.ModiAttrib, h.DelAttrib from hhmodordinance h join ordinance o on o.UniqueID = h.PCUID "
             "where o.OrdinanceNo = '30-9'",
             db(), ado::adOpenStatic, ado::adLockReadOnly);
    if (rs->Eof()) return "(no row)";
    return rs->Fields(0).Value().toText() + "/" + rs->Fields(1).Value().toText();
  }
};

class QuestionTypedAheadTest : public QuestionTypedAheadBase {
 protected:
  void SetUp() override {
    QuestionTypedAheadBase::SetUp();
    AddExpiredOrdinance();
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  }
  void TearDown() override {
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    ScreenTest::TearDown();
  }
};

// Leaving the ordinances by Alt+S, U with keys typed on at 65 ms (or 250 ms) a key: the question
// opens as the keys go on and takes none of them; it still waits once it would hear the clerk,
// and the clerk's N answers it. Nothing is withdrawn, and the officers' screen comes up.
TEST_P(QuestionTypedAheadTest, LeavingTheOrdinancesKeepsTheExpiryQuestionFromTypedOnKeys) {
  const struct {
    const char* name;
    const char* keys;
    int pace;  // milliseconds between two keys
  } rows[] = {
      {"Y", "Y", kPace},
      {"Enter", "Enter", kPace},
      {"Space", "Space", kPace},
      {"Alt+Y", "Alt+Y", kPace},
      {"Tab then Space", "Tab, Space", kPace},
      {"Ctrl+S then Enter", "Ctrl+S, Enter", kPace},
      {"a run of Y and Enter", "Y, Enter, Y, Enter, Y, Enter", kPace},
      // Longer than the keyboard interval, with every gap under it: swallowed to its end.
      {"a slower run of Y and Enter", "Y, Enter, Y, Enter, Y, Enter, Y, Enter", 250},
      // Gaps past the keyboard interval: a clerk typing on without looking up.
      {"digits at 280 ms", "2, 0, 1, Enter", 280},
      {"2, 0, Enter at 450 ms", "2, 0, Enter", 450},
      {"Ctrl+N, 2, Enter at 450 ms", "Ctrl+N, 2, Enter", 450},
      {"Y, N, Space at 700 ms", "Y, N, Space", 700},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      KeepOnTheHandhelds();
      user.clear();
      user.AnswerUnscripted({{}, {}, {}, true});
      ActivateForKeys(main);
      ASSERT_TRUE(ChangeMode(kOrdinances));
      QCoreApplication::processEvents();
      if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
      ActivateForKeys(main);
      PacedKeys clerk;
      std::vector<PacedKeys::Step> steps = {clerk.Key(QStringLiteral("Alt+S"), kPace), clerk.Key(QStringLiteral("U"), kPace)};
      const QStringList typedOn = QString::fromLatin1(row.keys).split(QStringLiteral(", "));
      for (const QString& key : typedOn) steps.push_back(clerk.Key(key, row.pace));
      bool waited = false;
      steps.push_back({"the question would hear the clerk",
                       [](qint64) { return OpenQuestion() != nullptr && QuestionHearsKeys(); },
                       [&] { waited = true; }, kQuestionMsecs});
      steps.push_back(clerk.Key(QStringLiteral("N"), kPace));
      steps.push_back({"the question has closed", [](qint64) { return OpenQuestion() == nullptr; }, {}, kQuestionMsecs});
      const std::string failed = clerk.Play(std::move(steps));

      // The typed-on keys are one stream into the question as it opens, at their pace on the key
      // clock (PacedKeys), however late a busy machine presses them.
      EXPECT_EQ(failed, "");
      EXPECT_TRUE(waited) << "the question was answered before the clerk's key";
      EXPECT_EQ(user.texts(), std::vector<std::string>{kExpiryQuestion});
      EXPECT_EQ(clerk.KeysHeardBy(QStringLiteral("question")).toStdString(), "N") << "the keys the question heard";
      EXPECT_EQ(clerk.KeysTo(QStringLiteral("question")).toStdString(), (typedOn.join(", ") + ", N").toStdString())
          << "the keys that went to the question";
      EXPECT_EQ(Flags(), "0/0") << "the expired ordinance was withdrawn";
      EXPECT_EQ(Modes().CurrentMode(), kOfficers);
    }
  }
}

TARNWICK_SCREEN_BACKENDS(QuestionTypedAheadTest);

// Under a window manager, in a copy of this program: real keys through the X server.

// Presses keys (xdotool's names) on the X server's keyboard, waiting until they are sent.
void Keys(const QStringList& keys) {
  QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
  arguments << keys;
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), arguments).failure, "") << keys.join(u' ').toStdString();
}

QString Focus() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

class QuestionTypedAheadManaged : public QuestionTypedAheadBase {
 protected:
  void SetUp() override {
    QuestionTypedAheadBase::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (QuestionTypedAheadUnderAWindowManager starts one)";
    AddExpiredOrdinance();
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    scripted_ = SetUserInterface(nullptr);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }
  void TearDown() override {
    if (scripted_) SetUserInterface(scripted_);
    // Keys still to come from the server are typed on regardless: wait for them (bounded by the
    // stream's own length) so that none reaches the next case.
    if (typing_) QTest::qWaitFor([this] { return typing_->Done(); }, kStepMsecs);
    typing_.reset();
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    ScreenTest::TearDown();
  }

  UserInterface* scripted_ = nullptr;
  std::unique_ptr<ManagedDisplay::ServerTyping> typing_;
};

// Alt+S, O to the ordinances; once that screen takes the keys, Alt+S, U and, typed on as the
// question opens at 65, 450 or 700 ms a key, keys that would answer it (Y, Enter, Ctrl+S, Space,
// N, digits, Enter nine times): the question takes none of them and still waits; the clerk's N after a look
// answers it, nothing is withdrawn and the officers' screen has the keyboard.
TEST_P(QuestionTypedAheadManaged, DISABLED_LeavingTheOrdinances) {
  const struct {
    const char* name;
    int pace;
    QStringList typedOn;  // xdotool's names
  } rows[] = {
      {"Y, Enter, Ctrl+S, Space at 65 ms", kPace, {"y", "Return", "ctrl+s", "space"}},
      {"2, 0, Enter at 450 ms", 450, {"2", "0", "Return"}},
      {"Y, Enter, N at 700 ms", 700, {"y", "Return", "n"}},
      // Longer than any two looks of the question in sight: still one stream to its end.
      {"Enter nine times at 700 ms", 700, QStringList(9, QStringLiteral("Return"))},
  };
  ModeForm* ordinances = Modes().GetModeForm(kOrdinances);
  ASSERT_NE(ordinances, nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int attempt = 1; attempt <= kTries; ++attempt) {
      KeepOnTheHandhelds();
      BoxShows shows;
      ManagedDisplay::KeyTimes typed;
      const uint64_t swallowedBefore = KeysSwallowedByQuestions();
      bool stillAsking = false;
      size_t typedKeys = 0;
      StepPlayer player(kStepMsecs, [this] {
        return "; focus: " + Focus().toStdString() + "; keys: " + ManagedDisplay::KeysGoElsewhere(*main) +
               (ShownBox() ? "; a box is open: " + ShownBox()->text().toStdString() : std::string());
      });
      const std::string failed = player.Play({
          {"the main window takes keys", [this] { return ManagedDisplay::TakesKeys(*main); },
           [] { Keys({"alt+s", "o"}); }},
          {"Alt+S, O opens the ordinances, which take keys",
           [ordinances] { return Modes().CurrentMode() == kOrdinances && ManagedDisplay::TakesKeys(*ordinances); },
           [&] {
             // The keys go on their own while the program runs, typed by the X server at their
             // pace on its own clock: the question opens in the middle of them, as it would in a
             // clerk's.
             typed.clear();
             typing_ = std::make_unique<ManagedDisplay::ServerTyping>(
                 ManagedDisplay::ServerTyping::AtAPace(QStringList{"alt+s", "u"} + row.typedOn, row.pace));
           }},
          {"the keys are typed and the question has opened",
           [this] { return typing_->Done() && ShownBox(); },
           [&] {
             stillAsking = ShownBox() != nullptr;
             typedKeys = typed.size();
           }},
          {"the question has the keyboard", [] { return ShownBox() && QApplication::activeWindow() == ShownBox(); },
           [] { Keys({"n"}); }},
          {"the question has closed and the officers' screen has the keyboard",
           [] { return !ShownBox() && Modes().CurrentMode() == kOfficers && QApplication::activeWindow(); }, {}},
      });
      // The X server's own times of the typed keys: a machine that held two of them a look apart
      // typed a clerk's pause, and the key after it is the clerk's. Type the case again.
      const long long longest = typed.LongestGap(typedKeys);
      if (longest >= kClerksLookMsecs && attempt < kTries) {
        std::cout << "  typed again: the X server took two keys " << longest << " ms apart" << std::endl;
        if (QMessageBox* box = ShownBox()) box->reject();
        // The question so closed lets the program go on to the officers' screen: the next
        // attempt starts once it has, or its keys would meet that change on their way.
        QTest::qWaitFor([] { return !ShownBox() && Modes().CurrentMode() == kOfficers && QApplication::activeWindow(); },
                        kStepMsecs);
        continue;
      }
      std::cout << "  " << row.name << ": played" << (failed.empty() ? "" : " with a failure") << std::endl;
      EXPECT_EQ(failed, "");
      EXPECT_EQ(typing_->Failure(), "");
      EXPECT_LT(longest, kClerksLookMsecs) << "the X server took the typed keys a look apart " << kTries << " times";
      EXPECT_TRUE(stillAsking) << "the typed-on keys answered the question";
      EXPECT_EQ(shows.texts, std::vector<std::string>{kExpiryQuestion});
      EXPECT_GT(KeysSwallowedByQuestions(), swallowedBefore) << "no typed-on key reached the question";
      EXPECT_EQ(Flags(), "0/0") << "the expired ordinance was withdrawn";
      break;
    }
  }
}

TARNWICK_SCREEN_BACKENDS(QuestionTypedAheadManaged);

// The case above in a copy of this program on Xvfb with openbox, on each backend. Skipped only
// where those programs or xdotool are missing (scripts/install-deps installs them).
class QuestionTypedAheadUnderAWindowManager : public ::testing::TestWithParam<ado::Backend> {};

TEST_P(QuestionTypedAheadUnderAWindowManager, TypedOnKeysNeverAnswerTheQuestion) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy = desktop.RunTests(QStringLiteral("QuestionTypedAheadManaged.DISABLED_LeavingTheOrdinances/%1")
                                                        .arg(QString::fromStdString(TestDatabase::Name(GetParam()))));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, QuestionTypedAheadUnderAWindowManager, ::testing::ValuesIn(TestDatabase::Backends()),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) {
                           return TestDatabase::Name(info.param);
                         });

}  // namespace
}  // namespace tw::test
