// A key held down is one press, by the X server's account, with the server repeating it as a
// clerk's desktop does and the program busy while the key is down: a held Enter presses a
// window's button once and walks a wizard one page, a held Space clicks a button once, in a
// window that already heard the clerk and in one that is no question at all. In a copy of this
// program on Xvfb (repeat on) with openbox, the keys held by the X server itself.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "testsupport/ManagedDisplay.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

constexpr int kHoldBoundMsecs = 30000;
constexpr int kHeldMsecs = 4000;
// The server's repeat: the first after 250 ms, then every 15 ms: some 250 repeats a hold.
const ManagedDisplay::KeyRepeat kRepeat{250, 15};

// Counts, as the X server sends them, the presses of the key held (the first pressed) and its
// repeats; another key pressed after it ends the case.
class KeysHeard : public QAbstractNativeEventFilter {
 public:
  KeysHeard() { qApp->installNativeEventFilter(this); }
  ~KeysHeard() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS || (event->response_type & 0x80)) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (!held_) held_ = key->detail;
    if (key->detail == held_) ++presses;
    else ended = true;
    return false;
  }
  int presses = 0;  // the press and the server's repeats of it
  bool ended = false;

 private:
  uint8_t held_ = 0;
};

// The program busy while the key is down: every 20 ms it works 15 ms without looking at its
// events, as a program drawing a page or waiting for its database does.
class BusyMeanwhile {
 public:
  BusyMeanwhile() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [] { QThread::msleep(15); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Holds `key` (xdotool's name) down for kHeldMsecs through the X server, the program busy
// meanwhile, then presses F12, which ends the case once the program has heard it: every key
// the server sent before it has been heard by then.
void HoldDown(const QString& key, KeysHeard& heard) {
  std::vector<ManagedDisplay::ServerTyping::Event> events = ManagedDisplay::ServerTyping::HeldFor(key, kHeldMsecs);
  events.push_back({QStringLiteral("F12"), true, 100});
  events.push_back({QStringLiteral("F12"), false, 5});
  ManagedDisplay::ServerTyping typing(events);
  {
    BusyMeanwhile busy;
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.Done(); }, kHoldBoundMsecs)) << "the server did not type the keys";
  }
  ASSERT_EQ(typing.Failure(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended; }, kHoldBoundMsecs)) << "the program never heard the last key";
  // What the program makes of the keys before the last is done by now.
  QTest::qWait(100);
  // The server repeated the key while it was down.
  ASSERT_GE(heard.presses, 10) << "the X server repeated no held key";
}

// A window with a field and a Continue button (the default) that counts its presses.
struct HeldOver {
  explicit HeldOver(bool dialog) {
    widget.reset(dialog ? new QDialog : new QWidget);
    auto* layout = new QVBoxLayout(widget.get());
    field = new QLineEdit(widget.get());
    layout->addWidget(field);
    button = new QPushButton(QStringLiteral("&Continue"), widget.get());
    button->setDefault(true);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
  }
  std::unique_ptr<QWidget> widget;
  QLineEdit* field = nullptr;
  QPushButton* button = nullptr;
  int clicks = 0;
};

// Shows `window` and waits until it has the keyboard by the X server's account and, as a
// question, would hear the clerk.
void ShowForHeldKeys(QWidget& window, QWidget& focus) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHoldBoundMsecs));
  focus.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ManagedDisplay::TakesKeys(focus); }, kHoldBoundMsecs))
      << ManagedDisplay::KeysGoElsewhere(focus);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionHearsKeys(&window); }, kHoldBoundMsecs));
}

class HeldKeyOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server that repeats held keys (HeldKeysUnderAnXServer starts one)";
  }
};

// Enter held over a dialog that has heard the clerk: its button is pressed once.
TEST_F(HeldKeyOnTheServer, DISABLED_EnterHeldOverADialogPressesItsButtonOnce) {
  HeldOver window(true);
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(*window.widget, *window.field));
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Return"), heard));
  EXPECT_EQ(window.clicks, 1) << "the held Enter pressed the button more than once";
}

// Space held on a button in a window that is no question (a screen of the main window): the
// button is clicked once.
TEST_F(HeldKeyOnTheServer, DISABLED_SpaceHeldOnAButtonClicksItOnce) {
  HeldOver window(false);
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(*window.widget, *window.button));
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("space"), heard));
  EXPECT_EQ(window.clicks, 1) << "the held Space clicked the button more than once";
}

// A wizard of three pages (panels in the window), its Continue turning to the next page: Enter
// held on the first page, which has heard the clerk, turns one page.
TEST_F(HeldKeyOnTheServer, DISABLED_EnterHeldOverAWizardTurnsOnePage) {
  QDialog wizard;
  auto* layout = new QVBoxLayout(&wizard);
  std::vector<QWidget*> pages;
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(new QWidget(&wizard));
    auto* inner = new QVBoxLayout(pages.back());
    fields.push_back(new QLineEdit(pages.back()));
    inner->addWidget(fields.back());
    layout->addWidget(pages.back());
    pages.back()->setVisible(i == 0);
  }
  auto* next = new QPushButton(QStringLiteral("&Continue"), &wizard);
  next->setDefault(true);
  layout->addWidget(next);
  int page = 0, posted = 0;
  QObject::connect(next, &QPushButton::clicked, [&] {
    if (page == 2) {
      ++posted;
      return;
    }
    ++page;
    for (int i = 0; i < 3; ++i) pages[i]->setVisible(i == page);
    fields[page]->setFocus();
  });
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(wizard, *fields.front()));
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Return"), heard));
  EXPECT_EQ(page, 1) << "the held Enter walked more than one page";
  EXPECT_EQ(posted, 0);
}

// The cases above in a copy of this program on Xvfb with openbox, the server repeating held
// keys. Skipped only where those programs are missing (scripts/install-deps installs them).
class HeldKeysUnderAnXServer : public ::testing::TestWithParam<const char*> {};

TEST_P(HeldKeysUnderAnXServer, AKeyHeldDownIsOnePress) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, kRepeat)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("HeldKeyOnTheServer.DISABLED_%1").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, HeldKeysUnderAnXServer,
                         ::testing::Values("EnterHeldOverADialogPressesItsButtonOnce", "SpaceHeldOnAButtonClicksItOnce",
                                           "EnterHeldOverAWizardTurnsOnePage"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw::test
