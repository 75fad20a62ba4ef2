// Enter held down over the payment wizard, with the X server repeating it as a clerk's desktop
// does and the program busy: Transaction Entry, a citation open, Ctrl+N, a look, Cash typed into
// the tender list, a look, then Return held six seconds. The held Enter is one press: it walks
// no page and posts nothing; Down held in the tender list after a look moves an entry a repeat.
// In a copy of this program on Xvfb (repeat on) with openbox, the
// keys typed and held by the X server itself.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TestDatabase.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kWizardStepMsecs = 30000;
constexpr int kEnterHeldMsecs = 6000;

frmDetail* ShownWizard() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wizard = dynamic_cast<frmDetail*>(w); wizard && wizard->isVisible()) return wizard;
  return nullptr;
}

// Notes, as the X server sends them, when a press of F12 (the key that ends the case) came.
class EndKey : public QAbstractNativeEventFilter {
 public:
  explicit EndKey(uint8_t code) : code_(code) { qApp->installNativeEventFilter(this); }
  ~EndKey() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_KEY_PRESS && !(event->response_type & 0x80) &&
        reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == code_)
      came = true;
    return false;
  }
  bool came = false;

 private:
  uint8_t code_;
};

class HeldEnterOverTheWizard : public PaymentScreenFixture {
 protected:
  void SetUp() override {
    PaymentScreenFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server that repeats held keys (HeldEnterUnderAnXServer starts one)";
  }
  void TearDown() override {
    if (typing_) QTest::qWaitFor([this] { return typing_->Done(); }, kWizardStepMsecs);
    typing_.reset();
    if (scripted_) SetUserInterface(scripted_);
    PaymentScreenFixture::TearDown();
  }

  UserInterface* scripted_ = nullptr;
  std::unique_ptr<ManagedDisplay::ServerTyping> typing_;
};

TEST_P(HeldEnterOverTheWizard, DISABLED_WalksNoPageAndPostsNothing) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  scripted_ = SetUserInterface(nullptr);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kWizardStepMsecs));
  // F12 is the X server's key code 96 on the keyboard map Xvfb starts with.
  EndKey end(96);
  QTimer busy;  // the program busy while the key is down: 15 ms of every 20
  busy.setInterval(20);
  QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(15); });
  int32_t step = -1;
  StepPlayer player(kWizardStepMsecs, [] {
    return std::string("; focus: ") +
           (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  });
  const std::string failed = player.Play({
      {"the citation's screen takes keys", [this] { return ManagedDisplay::TakesKeys(*Details()->lvCitations); },
       [this] {
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(
             ManagedDisplay::ServerTyping::AtAPace({QStringLiteral("ctrl+n")}, 0));
       }},
      {"the wizard shows with the tender list, and the clerk has looked",
       [] {
         return ShownWizard() && QApplication::activeWindow() == ShownWizard() && QuestionHearsKeys() &&
                QApplication::focusWidget() == static_cast<QWidget*>(ShownWizard()->cboTender);
       },
       [&] {
         // Cash typed into the tender list at 150 ms a key; a look; Return held six seconds;
         // then F12, which ends the case once the program hears it.
         std::vector<ManagedDisplay::ServerTyping::Event> keys = ManagedDisplay::ServerTyping::AtAPace(
             {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("h")}, 150);
         keys.push_back({QStringLiteral("Return"), true, 1500});
         keys.push_back({QStringLiteral("Return"), false, kEnterHeldMsecs});
         keys.push_back({QStringLiteral("F12"), true, 200});
         keys.push_back({QStringLiteral("F12"), false, 5});
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(keys);
         busy.start();
       }},
      {"the keys are typed and heard", [&] { return typing_->Done() && end.came; },
       [&] {
         busy.stop();
         QTest::qWait(200);
         step = ShownWizard() ? ShownWizard()->Step() : 99;
         if (QWidget* wizard = ShownWizard()) static_cast<QDialog*>(wizard)->reject();
       }},
  });
  busy.stop();
  std::cout << "  held Enter: the wizard on step " << step << ", rows: " << Rows(id).size() << " characters"
            << std::endl;
  EXPECT_EQ(failed, "");
  EXPECT_EQ(typing_->Failure(), "");
  EXPECT_EQ(step, 0) << "the held Enter walked the wizard";
  EXPECT_EQ(Rows(id), "") << "the held Enter posted";
  EXPECT_EQ(Status(id), "1");
}

// Down held in the wizard's tender list after a look moves an entry for each press and repeat
// the X server sends, as far as the list goes: a held arrow repeats where repeating is its job.
TEST_P(HeldEnterOverTheWizard, DISABLED_DownHeldInTheTenderListMovesAnEntryARepeat) {
  StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  scripted_ = SetUserInterface(nullptr);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kWizardStepMsecs));
  EndKey end(96);  // F12
  int presses = 0;  // the press of Down and its repeats, as the server sent them
  class Downs : public QAbstractNativeEventFilter {
   public:
    explicit Downs(int& count) : count_(count) { qApp->installNativeEventFilter(this); }
    ~Downs() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
      if (type != "xcb_generic_event_t") return false;
      const auto* event = static_cast<const xcb_generic_event_t*>(message);
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS && !(event->response_type & 0x80) &&
          reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == 116)  // Down
        ++count_;
      return false;
    }

   private:
    int& count_;
  } downs(presses);
  int before = -1, after = -1, entries = 0;
  StepPlayer player(kWizardStepMsecs, [] {
    return std::string("; focus: ") +
           (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  });
  const std::string failed = player.Play({
      {"the citation's screen takes keys", [this] { return ManagedDisplay::TakesKeys(*Details()->lvCitations); },
       [this] {
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(
             ManagedDisplay::ServerTyping::AtAPace({QStringLiteral("ctrl+n")}, 0));
       }},
      {"the wizard shows with the tender list, and the clerk has looked",
       [] {
         return ShownWizard() && QApplication::activeWindow() == ShownWizard() && QuestionHearsKeys() &&
                QApplication::focusWidget() == static_cast<QWidget*>(ShownWizard()->cboTender);
       },
       [&] {
         before = ShownWizard()->cboTender->currentIndex();
         entries = ShownWizard()->cboTender->count();
         std::vector<ManagedDisplay::ServerTyping::Event> keys = ManagedDisplay::ServerTyping::HeldFor(
             QStringLiteral("Down"), 1200);
         keys.push_back({QStringLiteral("F12"), true, 200});
         keys.push_back({QStringLiteral("F12"), false, 5});
         typing_ = std::make_unique<ManagedDisplay::ServerTyping>(keys);
       }},
      {"the keys are typed and heard", [&] { return typing_->Done() && end.came; },
       [&] {
         QTest::qWait(200);
         after = ShownWizard() ? ShownWizard()->cboTender->currentIndex() : -2;
         if (QWidget* wizard = ShownWizard()) static_cast<QDialog*>(wizard)->reject();
       }},
  });
  EXPECT_EQ(failed, "");
  EXPECT_EQ(typing_->Failure(), "");
  ASSERT_GE(presses, 3) << "the X server repeated no held key";
  ASSERT_GE(entries - before, 3) << "too few tenders below the first";
  EXPECT_EQ(after, std::min(before + presses, entries - 1)) << presses << " presses from entry " << before;
}

TARNWICK_SCREEN_BACKENDS(HeldEnterOverTheWizard);

// The case above in a copy of this program on Xvfb with openbox, the server repeating held keys
// as a clerk's desktop does (after 660 ms, every 40 ms). Skipped only where those programs are
// missing (scripts/install-deps installs them).
TEST(HeldEnterUnderAnXServer, WalksNoPageOfTheWizardAndPostsNothing) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{660, 40})) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("HeldEnterOverTheWizard.DISABLED_WalksNoPageAndPostsNothing/SQLite"));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

TEST(HeldEnterUnderAnXServer, DownHeldInTheTenderListMovesAnEntryARepeat) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{660, 40})) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("HeldEnterOverTheWizard.DISABLED_DownHeldInTheTenderListMovesAnEntryARepeat/SQLite"));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

}  // namespace
}  // namespace tw::test
