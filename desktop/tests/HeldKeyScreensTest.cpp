// A key held over a question acts in nothing its answer opens, the main window's screens
// included: a stored citation with a change typed into its remarks, Alt+D, a look at "Save
// changes?", then Return held with the program busy: the press answers Yes (the change is
// stored) and the docket screen opens, and none of the repeats moves its keyboard or opens the
// header of the docket its list shows; let go, the next Return acts there at once. In a copy of this program on Xvfb
// (repeat on) with openbox, the keys typed and held by the X server itself.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/payments/PaymentScreens.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"
#include "ui/InputDuringWork.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;
constexpr int32_t kDocket = 22;
constexpr int32_t kRapidEntry = 15;

// Counts, as the X server sends them, the presses of the key pressed most (a held key's press
// and repeats) and notes F12, the key that ends the case (its code on the keyboard map Xvfb
// starts with).
class ServerKeys : public QAbstractNativeEventFilter {
 public:
  ServerKeys() { qApp->installNativeEventFilter(this); }
  ~ServerKeys() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS || (event->response_type & 0x80)) return false;
    const uint8_t code = reinterpret_cast<const xcb_key_press_event_t*>(event)->detail;
    held = std::max(held, ++pressed_[code]);
    if (code == 96) ended = true;
    return false;
  }
  int held = 0;
  bool ended = false;

 private:
  std::map<uint8_t, int> pressed_;
};

class HeldKeyScreens : public CitationFixture {
 public:
  HeldKeyScreens() {
    AddDocketScreens(screens);
    AddPaymentScreens(screens);
  }

 protected:
  void SetUp() override {
    CitationFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server that repeats held keys (HeldKeyScreensUnderAnXServer starts one)";
  }
  void TearDown() override {
    if (kept_) SetUserInterface(kept_);
    CitationFixture::TearDown();
  }

  // Logs in and shows the citation 12/120 in the main window with the keyboard, the program's
  // own boxes asking ("Save changes?" as the clerk sees it).
  void Start() {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
    ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
    kept_ = SetUserInterface(&qt_);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }

 public:
  using CitationFixture::One;

 protected:
  QtUserInterface qt_;
  UserInterface* kept_ = nullptr;
};

QMessageBox* SaveChanges() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box && box->isVisible() && box->text() == QLatin1String("Save changes?") ? box : nullptr;
}

// What the program did with a key held over "Save changes?".
struct AfterTheHold {
  std::string failed;   // the step the case did not reach, if any
  int presses = 0;      // the held key's press and repeats, as the server sent them
  int32_t mode = 0;     // the screen the answer opened
  std::string focus;    // the control with the keyboard there
  std::string stored;   // the citation's remarks as stored
};

// The clerk types a change into the remarks of citation 12/120, raises "Save changes?" with
// `raise`, looks, and holds `key` down 2.5 s with the program busy. `held` sees the screens once
// the program has heard every key; then, once the keyboard is back in a screen, the clerk
// presses `key` once, and the case waits until `acted` says it acted.
AfterTheHold HoldOverSaveChanges(HeldKeyScreens& fixture, frmMain& main, const QStringList& raise, const QString& key,
                                 const std::function<void()>& held, const std::function<bool()>& acted) {
  AfterTheHold after;
  QWidget* remarks = fixture.Control("sRemarks");
  remarks->setFocus();
  std::unique_ptr<ManagedDisplay::ServerTyping> typing;
  ServerKeys keys;
  QTimer busy;  // the program busy while the key is down: 15 ms of every 20
  busy.setInterval(20);
  QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(15); });
  StepPlayer player(kStepMsecs, [] {
    QWidget* modal = QApplication::activeModalWidget();
    return std::string("; focus: ") +
           (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none") +
           "; modal: " + (modal ? modal->objectName().toStdString() : "none") +
           (qobject_cast<QMessageBox*>(modal) ? " (" + qobject_cast<QMessageBox*>(modal)->text().toStdString() + ")" : "");
  });
  auto type = [&](const QStringList& keys) {
    typing = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(keys, 300));
  };
  after.failed = player.Play({
      {"the remarks take keys", [&] { return ManagedDisplay::TakesKeys(*remarks); }, [&] { type({"x"}); }},
      {"the change is typed", [&] { return typing->Done() && remarks->hasFocus() && main.isActiveWindow(); },
       [&] { type(raise); }},
      {"Save changes? asks, and the clerk has looked",
       [] { return SaveChanges() && QApplication::activeWindow() == SaveChanges() && QuestionHearsKeys(); },
       [&] {
         std::vector<ManagedDisplay::ServerTyping::Event> events = ManagedDisplay::ServerTyping::HeldFor(key, 2500);
         events.push_back({QStringLiteral("F12"), true, 200});
         events.push_back({QStringLiteral("F12"), false, 5});
         typing = std::make_unique<ManagedDisplay::ServerTyping>(events);
         busy.start();
       }},
      {"the keys are typed and heard", [&] { return typing->Done() && keys.ended; },
       [&] {
         busy.stop();
         QTest::qWait(200);
         after.presses = keys.held;
         after.mode = Modes().CurrentMode();
         after.focus =
             QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none";
         held();
       }},
      {"the screen takes keys",
       [&] {
         return !QApplication::activeModalWidget() && QApplication::focusWidget() &&
                ManagedDisplay::TakesKeys(*QApplication::focusWidget());
       },
       [&] { type({key}); }},
      {"the next press acts", acted, {}},
  });
  busy.stop();
  if (typing) QTest::qWaitFor([&] { return typing->Done(); }, kStepMsecs);
  after.stored = fixture.One("select coalesce(Remarks, '') from citation where Citation = 120");
  return after;
}

// Return held over the question Alt+D raised: Yes stores the change and the docket screen opens;
// no repeat moves its keyboard or opens the header of the docket its list shows.
TEST_P(HeldKeyScreens, DISABLED_ReturnHeldOverSaveChangesOpensNoDocketHeader) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  Exec("insert into Docket (CourtDate, DocketStatus) values ('2010-06-01', 'N')");
  ASSERT_NO_FATAL_FAILURE(Start());
  QWidget* header = Screen<QWidget>(kDocket)->findChild<QWidget*>(QStringLiteral("picDetails"));
  ASSERT_NE(header, nullptr);
  bool headerAfterHold = true;
  QPointer<QWidget> focus;
  const AfterTheHold after = HoldOverSaveChanges(
      *this, *main, {QStringLiteral("alt+d")}, QStringLiteral("Return"),
      [&] {
        headerAfterHold = header->isVisible();
        focus = QApplication::focusWidget();
      },
      [&] { return QApplication::focusWidget() != focus || header->isVisible(); });
  EXPECT_EQ(after.failed, "");
  EXPECT_GE(after.presses, 10) << "the X server repeated no held key";
  EXPECT_EQ(after.stored, "X") << "the answer Yes saved";
  EXPECT_EQ(after.mode, kDocket);
  EXPECT_FALSE(headerAfterHold) << "the held Return's repeats opened the docket's header";
  // The docket screen puts the keyboard on its choice of list; a repeat would have moved it on.
  EXPECT_EQ(after.focus, "cboDocket") << "the held Return's repeats moved the keyboard";
}

// y held over the question Alt+O R raised: Yes stores the change and Rapid Entry opens; no
// repeat types into any of its boxes, and the next y types one.
TEST_P(HeldKeyScreens, DISABLED_YHeldOverSaveChangesTypesNothingIntoRapidEntry) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(Start());
  QWidget* rapid = Screen<QWidget>(kRapidEntry);
  ASSERT_NE(rapid, nullptr);
  auto typed = [rapid] {
    QString all;
    for (const QLineEdit* box : rapid->findChildren<QLineEdit*>()) all += box->text();
    return all.count(QLatin1Char('Y'), Qt::CaseInsensitive);
  };
  int typedAfterHold = -1;
  const AfterTheHold after = HoldOverSaveChanges(
      *this, *main, {QStringLiteral("alt+o"), QStringLiteral("r")}, QStringLiteral("y"),
      [&] { typedAfterHold = typed(); }, [&] { return typed() == 1; });
  EXPECT_EQ(after.failed, "");
  EXPECT_GE(after.presses, 10) << "the X server repeated no held key";
  EXPECT_EQ(after.stored, "X") << "the answer Yes saved";
  EXPECT_EQ(after.mode, kRapidEntry);
  EXPECT_EQ(typedAfterHold, 0) << "the held y's repeats typed into Rapid Entry (the keyboard in " << after.focus << ")";
}

// The message box open now whose text holds `words`, if any.
QMessageBox* BoxSaying(const QString& words) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->isVisible() && box->text().contains(words)) return box;
  }
  return nullptr;
}

// The wait's box, while it shows.
QWidget* WaitingBox() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("frmWaiting") && window->isVisible()) return window;
  return nullptr;
}

// y, Tab and q typed on at 80 ms after a look at "Save changes?" that Alt+O R raised: y answers
// Yes, the change is stored and Rapid Entry opens with the keyboard in its Name; the Tab moves
// it to the Plate, where the Q lands. So too when the save waits for another program that then
// lets go. When the wait runs out instead, nothing is stored, the citation screen stays, the
// words say that the two keys typed meanwhile were not taken, and neither acts anywhere.
TEST_P(HeldKeyScreens, DISABLED_KeysTypedOnAfterSaveChangesReachTheRapidEntryItOpens) {
  enum class Other { None, LetsGo, RunsOut };
  const struct {
    const char* name;
    Other other;
  } cases[] = {
      {"no other program", Other::None},
      {"another program holds the citation, then lets go", Other::LetsGo},
      // Last: the citation screen stays with its change unsaved.
      {"another program holds the citation past the wait", Other::RunsOut},
  };
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(Start());
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  auto* rapid = Screen<QWidget>(kRapidEntry);
  ASSERT_NE(rapid, nullptr);
  auto* name = rapid->findChild<QLineEdit*>(QStringLiteral("cOwner"));
  auto* plate = rapid->findChild<QLineEdit*>(QStringLiteral("cTag"));
  ASSERT_TRUE(name && plate);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("update citation set Remarks = NULL where Citation = 120");
    ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
    name->clear();
    plate->clear();
    shared->LockTimeout = c.other == Other::RunsOut ? 2 : 300;
    QWidget* remarks = Control("sRemarks");
    remarks->setFocus();
    std::shared_ptr<ado::Connection> other;
    const auto letGo = [&] {
      if (other) other->CommitTrans();
      other.reset();
    };
    std::unique_ptr<ManagedDisplay::ServerTyping> typing;
    const auto type = [&](const QStringList& keys, int pace) {
      typing = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(keys, pace));
    };
    QString said;
    StepPlayer player(kStepMsecs, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      return "; mode " + std::to_string(Modes().CurrentMode()) + "; focus: " +
             (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none") +
             "; modal: " + (modal ? modal->objectName().toStdString() : "none") + "; Rapid Entry " +
             (name->text() + u'|' + plate->text()).toStdString() + (WaitingBox() ? "; the wait's box shows" : "");
    });
    std::vector<StepPlayer::Step> steps = {
        {"the remarks take keys", [&] { return ManagedDisplay::TakesKeys(*remarks); }, [&] { type({"x"}, 100); }},
        {"the change is typed",
         [&] { return typing->Done() && remarks->hasFocus() && main->isActiveWindow(); },
         [&] {
           if (c.other != Other::None) {
             // Another program (a HotSync's step) holds what the save writes: on SQLite the
             // database's write lock, on a server the citation's row.
             other = database.open();
             other->BeginTrans();
             other->Execute("update citation set Tag = Tag where Citation = 120");
           }
           type({"alt+o", "r"}, 100);
         }},
        {"Save changes? asks, and the clerk has looked",
         [] { return SaveChanges() && QApplication::activeWindow() == SaveChanges() && QuestionHearsKeys(); },
         [&] { type({"y", "Tab", "q"}, 80); }},
    };
    if (c.other == Other::LetsGo) {
      steps.push_back({"the save waits", [&] { return typing->Done() && WaitingBox(); }, [&] {
                         EXPECT_EQ((name->text() + u'|' + plate->text()).toStdString(), "|")
                             << "a key typed on acted during the wait";
                         letGo();
                       }});
    }
    if (c.other == Other::RunsOut) {
      steps.push_back({"the wait's end says so, and the clerk has looked",
                       [&] {
                         return typing->Done() && BoxSaying(QStringLiteral("nothing was saved")) &&
                                QuestionHearsKeys();
                       },
                       [&] {
                         said = BoxSaying(QStringLiteral("nothing was saved"))->text();
                         letGo();
                         type({"Return"}, 100);
                       }});
      steps.push_back({"the citation screen stays",
                       [&] { return !QApplication::activeModalWidget() && Modes().CurrentMode() == 13; }, {}});
    } else {
      steps.push_back({"the Q typed after the Tab is in the Plate",
                       [&] {
                         return typing->Done() && Modes().CurrentMode() == kRapidEntry && !plate->text().isEmpty();
                       },
                       {}});
    }
    const std::string failed = player.Play(steps);
    letGo();
    if (typing) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return typing->Done(); }, kStepMsecs));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !InputHeldDuringWork(); }, kStepMsecs));
    EXPECT_EQ(failed, "");
    const std::string stored = One("select coalesce(Remarks, '') from citation where Citation = 120");
    if (c.other == Other::RunsOut) {
      EXPECT_EQ(stored, "") << "the save that ran out stored the change";
      EXPECT_TRUE(said.endsWith(QStringLiteral("2 keys typed meanwhile were not taken."))) << said.toStdString();
      EXPECT_EQ(Modes().CurrentMode(), 13);
      EXPECT_EQ(static_cast<QPlainTextEdit*>(remarks)->toPlainText().toStdString(), "X")
          << "a key typed on acted in the screen that stayed";
      EXPECT_EQ((name->text() + u'|' + plate->text()).toStdString(), "|");
    } else {
      EXPECT_EQ(stored, "X") << "the answer Yes saved";
      EXPECT_EQ(Modes().CurrentMode(), kRapidEntry);
      EXPECT_EQ((name->text() + u'|' + plate->text()).toStdString(), "|Q")
          << "the Tab typed on after the answer did not move Rapid Entry's keyboard";
    }
  }
}

TARNWICK_SCREEN_BACKENDS(HeldKeyScreens);

// The case above in a copy of this program on Xvfb with openbox, the server repeating held keys
// as a clerk's desktop does (after 250 ms, every 30 ms). Skipped only where those programs are
// missing (scripts/install-deps installs them).
class HeldKeyScreensUnderAnXServer : public ::testing::TestWithParam<const char*> {};

// Keys typed on after "Save changes?" in a copy of this program on Xvfb with openbox, the server
// repeating held keys, once on each database.
TEST(KeysAfterSaveChangesUnderAWindowManager, ReachTheRapidEntryItOpensOrAreDroppedWithTheSave) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{})) << failure;
  for (const char* backend : {"SQLite", "PostgreSQL"}) {
    SCOPED_TRACE(backend);
    const ManagedDisplay::Run copy = desktop.RunTests(
        QStringLiteral("HeldKeyScreens.DISABLED_KeysTypedOnAfterSaveChangesReachTheRapidEntryItOpens/") +
        QLatin1String(backend));
    EXPECT_TRUE(copy.PassedOne()) << copy.output;
  }
}

TEST_P(HeldKeyScreensUnderAnXServer, AKeyHeldOverSaveChangesActsInNothingItsAnswerOpens) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{250, 30})) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("HeldKeyScreens.DISABLED_%1/SQLite").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, HeldKeyScreensUnderAnXServer,
                         ::testing::Values("ReturnHeldOverSaveChangesOpensNoDocketHeader",
                                           "YHeldOverSaveChangesTypesNothingIntoRapidEntry"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw::test
