// A key held over a question acts in nothing its answer opens, the main window's screens
// included: a stored citation with a change typed into its remarks, Alt+D, a look at "Save
// changes?", then Return held with the program busy: the press answers Yes (the change is
// stored) and the docket screen opens, and none of the repeats moves its keyboard or opens the
// header of the docket its list shows; let go, the next Return acts there at once. In a copy of this program on Xvfb
// (repeat on) with openbox, the keys typed and held by the X server itself.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "common/Enums.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;
constexpr int32_t kDocket = 22;

// Counts, as the X server sends them, the presses of Return (its press and repeats) and notes
// F12, the key that ends the case. Key codes of the keyboard map Xvfb starts with.
class ServerKeys : public QAbstractNativeEventFilter {
 public:
  ServerKeys() { qApp->installNativeEventFilter(this); }
  ~ServerKeys() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS || (event->response_type & 0x80)) return false;
    const uint8_t code = reinterpret_cast<const xcb_key_press_event_t*>(event)->detail;
    if (code == 36) ++returns;
    if (code == 96) ended = true;
    return false;
  }
  int returns = 0;
  bool ended = false;
};

class HeldKeyScreens : public CitationFixture {
 public:
  HeldKeyScreens() { AddDocketScreens(screens); }

 protected:
  void SetUp() override {
    CitationFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server that repeats held keys (HeldKeyScreensUnderAnXServer starts one)";
  }
  void TearDown() override {
    if (typing_) QTest::qWaitFor([this] { return typing_->Done(); }, kStepMsecs);
    typing_.reset();
    if (kept_) SetUserInterface(kept_);
    CitationFixture::TearDown();
  }

  QtUserInterface qt_;
  UserInterface* kept_ = nullptr;
  std::unique_ptr<ManagedDisplay::ServerTyping> typing_;
};

QMessageBox* SaveChanges() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box && box->isVisible() && box->text() == QLatin1String("Save changes?") ? box : nullptr;
}

TEST_P(HeldKeyScreens, DISABLED_ReturnHeldOverSaveChangesOpensNoDocketHeader) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  Exec("insert into Docket (CourtDate, DocketStatus) values ('2010-06-01', 'N')");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
  // The program's own boxes: "Save changes?" as the clerk sees it.
  kept_ = SetUserInterface(&qt_);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  QWidget* remarks = Control("sRemarks");
  remarks->setFocus();
  auto* docket = Screen<QWidget>(kDocket);
  ASSERT_NE(docket, nullptr);
  QWidget* header = docket->findChild<QWidget*>(QStringLiteral("picDetails"));
  ASSERT_NE(header, nullptr);
  ServerKeys keys;
  QTimer busy;  // the program busy while the key is down: 15 ms of every 20
  busy.setInterval(20);
  QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(15); });
  bool headerAfterHold = true;
  int32_t modeAfterHold = 0;
  std::string focusHeld;
  int returnsHeld = 0;
  QPointer<QWidget> focusAfterHold;
  StepPlayer player(kStepMsecs, [] {
    QWidget* modal = QApplication::activeModalWidget();
    return std::string("; focus: ") +
           (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none") +
           "; modal: " + (modal ? modal->objectName().toStdString() : "none") +
           (qobject_cast<QMessageBox*>(modal) ? " (" + qobject_cast<QMessageBox*>(modal)->text().toStdString() + ")" : "");
  });
  const std::string failed = player.Play({
      {"the remarks take keys", [&] { return ManagedDisplay::TakesKeys(*remarks); },
       [this] {
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(
             ManagedDisplay::ServerTyping::AtAPace({QStringLiteral("x")}, 0));
       }},
      {"the change is typed", [&] { return typing_->Done() && CommandOn("Save"); },
       [this] {
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(
             ManagedDisplay::ServerTyping::AtAPace({QStringLiteral("alt+d")}, 0));
       }},
      {"Save changes? asks, and the clerk has looked",
       [] { return SaveChanges() && QApplication::activeWindow() == SaveChanges() && QuestionHearsKeys(); },
       [&] {
         std::vector<ManagedDisplay::ServerTyping::Event> held =
             ManagedDisplay::ServerTyping::HeldFor(QStringLiteral("Return"), 2500);
         held.push_back({QStringLiteral("F12"), true, 200});
         held.push_back({QStringLiteral("F12"), false, 5});
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(held);
         busy.start();
       }},
      {"the keys are typed and heard", [&] { return typing_->Done() && keys.ended; },
       [&] {
         busy.stop();
         QTest::qWait(200);
         headerAfterHold = header->isVisible();
         focusHeld = QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none";
         modeAfterHold = Modes().CurrentMode();
         returnsHeld = keys.returns;
       }},
      {"the docket screen takes keys",
       [&] {
         return !QApplication::activeModalWidget() && QApplication::focusWidget() &&
                ManagedDisplay::TakesKeys(*QApplication::focusWidget());
       },
       [&] {
         focusAfterHold = QApplication::focusWidget();
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(
             ManagedDisplay::ServerTyping::AtAPace({QStringLiteral("Return")}, 0));
       }},
      {"the next Return acts: it moves the keyboard on or opens the docket's header",
       [&] { return QApplication::focusWidget() != focusAfterHold || header->isVisible(); }, {}},
  });
  busy.stop();
  EXPECT_EQ(failed, "");
  EXPECT_GE(returnsHeld, 10) << "the X server repeated no held key";
  EXPECT_EQ(One("select coalesce(Remarks, '') from citation where Citation = 120"), "X") << "the answer Yes saved";
  EXPECT_EQ(modeAfterHold, kDocket);
  EXPECT_FALSE(headerAfterHold) << "the held Return's repeats opened the docket's header";
  // The docket screen puts the keyboard on its choice of list; a repeat would have moved it on.
  EXPECT_EQ(focusHeld, "cboDocket") << "the held Return's repeats moved the keyboard";
}

TARNWICK_SCREEN_BACKENDS(HeldKeyScreens);

// The case above in a copy of this program on Xvfb with openbox, the server repeating held keys
// as a clerk's desktop does (after 250 ms, every 30 ms). Skipped only where those programs are
// missing (scripts/install-deps installs them).
TEST(HeldKeyScreensUnderAnXServer, ReturnHeldOverSaveChangesOpensNoDocketHeader) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{250, 30})) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("HeldKeyScreens.DISABLED_ReturnHeldOverSaveChangesOpensNoDocketHeader/SQLite"));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

}  // namespace
}  // namespace tw::test
