// Keys typed while the program works on behalf of a key wait until the work is done, in order,
// and reach where the work left the keyboard (a shortcut among them acts as a shortcut); a
// window that listens meanwhile (a wait's box) hears its own keys at once; input a window lets
// go of is never handed on. Keys from the stand-in keyboard, typed from a timer that fires while
// the work processes its pending events, as a clerk's keys come in the middle of it.
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/InputDuringWork.h"

namespace tw::test {
namespace {

constexpr int kBoundMsecs = 20000;

class PendingEventsDuringWork : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    first_ = new QLineEdit(&window_);
    second_ = new QLineEdit(&window_);
    layout->addWidget(first_);
    layout->addWidget(second_);
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window_);
    QObject::connect(save, &QShortcut::activated, [this] { saved_ += first_->text() + u'|' + second_->text() + u';'; });
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_, kBoundMsecs));
    first_->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return first_->hasFocus(); }, kBoundMsecs));
  }

  // Work on behalf of a key: `typing` comes while the work processes its pending events (as a
  // clerk's keys do), then the work moves the keyboard to the second box and is over.
  void Work(const std::function<void()>& typing, QWidget* listening = nullptr) {
    bool typed = false;
    QTimer::singleShot(0, &window_, [&] {
      typing();
      typed = true;
    });
    while (!typed) ProcessEventsDuringWork(listening);
    shownDuringWork_ = first_->text() + u'|' + second_->text();
    second_->setFocus();
  }

  // Waits until everything posted before now has been handled: what is handed on after the work
  // has been by then.
  static bool Settled() {
    bool reached = false;
    QMetaObject::invokeMethod(qApp, [&] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return reached && !InputHeldDuringWork(); }, kBoundMsecs);
  }

  QWidget window_;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  QString saved_;
  QString shownDuringWork_;
};

TEST_F(PendingEventsDuringWork, KeysReachWhereTheWorkMovedTheKeyboardAndAShortcutActs) {
  Work([this] {
    QTest::keyClicks(first_, QStringLiteral("ab"));
    QTest::keyClick(first_, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClicks(first_, QStringLiteral("c"));
  });
  EXPECT_EQ(shownDuringWork_.toStdString(), "|") << "a key acted in the middle of the work";
  EXPECT_TRUE(InputHeldDuringWork());
  ASSERT_TRUE(QTest::qWaitFor([this] { return second_->text() == QLatin1String("abc"); }, kBoundMsecs))
      << second_->text().toStdString();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(first_->text().toStdString(), "") << "the box the work left took keys";
  EXPECT_EQ(saved_.toStdString(), "|ab;") << "Ctrl+S acted once, in its place in the stream";
}

TEST_F(PendingEventsDuringWork, AListeningWindowHearsItsOwnKeysAndTheRestWait) {
  // A plain window: a dialog would be under the rule for questions, which holds back the keys
  // typed before it could be seen.
  QWidget waiting;
  waiting.setAttribute(Qt::WA_ShowWithoutActivating);
  auto* own = new QLineEdit(&waiting);
  waiting.show();
  Work(
      [&] {
        QTest::keyClicks(own, QStringLiteral("x"));
        QTest::keyClicks(first_, QStringLiteral("y"));
      },
      &waiting);
  // The wait is over with the work.
  waiting.hide();
  EXPECT_EQ(own->text().toStdString(), "x") << "the listening window did not hear its key at once";
  EXPECT_EQ(shownDuringWork_.toStdString(), "|");
  ASSERT_TRUE(QTest::qWaitFor([this] { return second_->text() == QLatin1String("y"); }, kBoundMsecs))
      << second_->text().toStdString();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(own->text().toStdString(), "x");
  EXPECT_EQ(first_->text().toStdString(), "");
}

TEST_F(PendingEventsDuringWork, InputLetGoIsNeverHandedOn) {
  Work([this] { QTest::keyClicks(first_, QStringLiteral("z")); });
  EXPECT_TRUE(InputHeldDuringWork());
  DropInputHeldDuringWork();
  ASSERT_TRUE(Settled());
  EXPECT_EQ((first_->text() + u'|' + second_->text()).toStdString(), "|");
}

}  // namespace
}  // namespace tw::test
