// Keys typed while the program works on behalf of a key wait until the work is done, in order,
// and reach where the work left the keyboard (a shortcut among them acts as a shortcut); a
// window that listens meanwhile (a wait's box) hears its own keys at once, and a wait's box
// lets go of the keys typed since it could be seen (a dead key with what it began) while those
// typed before it wait for the screen; a window that hears through the work (a run dialog that
// waits) hears its keys in every processing of it; input a window lets go of is never handed
// on. Keys from the stand-in keyboard, typed from a timer that fires while the work processes
// its pending events, as a clerk's keys come in the middle of it.
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/InputDuringWork.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

constexpr int kBoundMsecs = 20000;

class PendingEventsDuringWork : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    first_ = new QLineEdit(&window_);
    second_ = new QLineEdit(&window_);
    third_ = new QLineEdit(&window_);
    layout->addWidget(first_);
    layout->addWidget(second_);
    layout->addWidget(third_);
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
  void Work(const std::function<void()>& typing, QWidget* listening = nullptr,
            OtherInput others = OtherInput::Held) {
    bool typed = false;
    QTimer::singleShot(0, &window_, [&] {
      typing();
      typed = true;
    });
    while (!typed) ProcessEventsDuringWork(listening, others);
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

  // Presses and lets go `key` on `to`, as the display delivers a key it stamped at `at`.
  static void Press(QWidget* to, Qt::Key key, const QString& text, quint64 at,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, modifiers, text);
      event.setTimestamp(at);
      // Straight to the application, as the display's keys come (sendEvent would make it the
      // program's own).
      QSpontaneKeyEvent::setSpontaneous(&event);
      qApp->notify(to, &event);
    }
  }

  QWidget window_;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  QLineEdit* third_ = nullptr;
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

TEST_F(PendingEventsDuringWork, AWaitsBoxLetsGoOfWhatIsTypedSinceItCouldBeSeenAndTheRestWaits) {
  quint64 now = 50000;
  SetKeyClock([&now] { return now; });
  QWidget box;
  box.setAttribute(Qt::WA_ShowWithoutActivating);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, kBoundMsecs));
  Work(
      [&] {
        // Read only now, stamped a moment before the box could be seen: the clerk's keys.
        Press(first_, Qt::Key_B, QStringLiteral("b"), now - 60);
        Press(first_, Qt::Key_C, QStringLiteral("c"), now - 48);
        // Typed while the box shows.
        Press(first_, Qt::Key_X, QStringLiteral("x"), now + 5);
      },
      &box, OtherInput::DroppedOnceSeen);
  box.hide();
  EXPECT_EQ(shownDuringWork_.toStdString(), "|");
  ASSERT_TRUE(QTest::qWaitFor([this] { return second_->text() == QLatin1String("bc"); }, kBoundMsecs))
      << second_->text().toStdString();
  ASSERT_TRUE(Settled());
  // Another wait: a dead key typed while its box shows, that would make the next e an ê.
  now += 1000;
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, kBoundMsecs));
  Work([&] { Press(second_, Qt::Key_Dead_Circumflex, QString(), now + 10); }, &box, OtherInput::DroppedOnceSeen);
  box.hide();
  ASSERT_TRUE(Settled());
  now += 1000;
  Press(second_, Qt::Key_E, QStringLiteral("e"), now);
  SetKeyClock({});
  EXPECT_EQ((first_->text() + u'|' + second_->text()).toStdString(), "|bce");
}

TEST_F(PendingEventsDuringWork, AWindowThatHearsThroughTheWorkHearsItInEveryProcessing) {
  // A plain window, as above: it says that the work waits, with its own Cancel.
  QWidget waiting;
  waiting.setAttribute(Qt::WA_ShowWithoutActivating);
  auto* own = new QLineEdit(&waiting);
  waiting.show();
  {
    const HearsDuringWork hears(&waiting);
    // A processing that names no listening window: the repaint of a wait's first moments.
    Work([&] {
      QTest::keyClicks(own, QStringLiteral("x"));
      QTest::keyClicks(first_, QStringLiteral("y"));
    });
  }
  waiting.hide();
  EXPECT_EQ(own->text().toStdString(), "x") << "the window that hears through the work did not hear its key at once";
  ASSERT_TRUE(QTest::qWaitFor([this] { return second_->text() == QLatin1String("y"); }, kBoundMsecs))
      << second_->text().toStdString();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(own->text().toStdString(), "x");
  EXPECT_EQ(first_->text().toStdString(), "");
}

// A Tab or Shift+Tab typed while the program works moves one field once the work is over, and
// what is typed after it lands there: the boxes lie in the window itself, which would move the
// keyboard again were the key passed on to it.
TEST_F(PendingEventsDuringWork, AHeldTabMovesOneFieldAndTheTextAfterItLandsThere) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QLineEdit* from;
    const char* boxes;  // first|second|third once the keys are handed on
  } cases[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, first_, "|z|"},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, third_, "|z|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (QLineEdit* box : {first_, second_, third_}) box->clear();
    c.from->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }, kBoundMsecs));
    bool typed = false;
    QTimer::singleShot(0, &window_, [&] {
      Press(c.from, c.key, QString(), KeyClockNow(), c.modifiers);
      Press(c.from, Qt::Key_Z, QStringLiteral("z"), KeyClockNow());
      typed = true;
    });
    while (!typed) ProcessEventsDuringWork();
    EXPECT_TRUE(c.from->hasFocus()) << "a key acted in the middle of the work";
    ASSERT_TRUE(Settled());
    EXPECT_EQ((first_->text() + u'|' + second_->text() + u'|' + third_->text()).toStdString(), c.boxes);
    EXPECT_TRUE(second_->hasFocus());
  }
}

// The work's end opens a window of its own (the words a wait that ran out says) before the
// keys typed meanwhile are handed on: it hears only what is typed once it shows, and the keys
// held for the screen reach it, in order, once that window has closed.
TEST_F(PendingEventsDuringWork, KeysHeldWhileAWindowTheWorksEndOpensShowsReachTheScreenOnceItCloses) {
  Work([this] {
    Press(first_, Qt::Key_B, QStringLiteral("b"), KeyClockNow());
    Press(first_, Qt::Key_C, QStringLiteral("c"), KeyClockNow());
  });
  QDialog words(&window_);
  auto* own = new QLineEdit(&words);
  QString screenWhileShown = QStringLiteral("(never shown)");
  QTimer typing;
  typing.setInterval(10);
  QObject::connect(&typing, &QTimer::timeout, [&] {
    if (!words.isVisible() || !own->hasFocus()) return;
    typing.stop();
    screenWhileShown = first_->text() + u'|' + second_->text();
    Press(own, Qt::Key_X, QStringLiteral("x"), KeyClockNow());
    words.accept();
  });
  typing.start();
  words.exec();
  typing.stop();
  EXPECT_EQ(screenWhileShown.toStdString(), "|") << "a key held for the screen acted while the window showed";
  EXPECT_EQ(own->text().toStdString(), "x") << "the window took keys typed before it showed";
  ASSERT_TRUE(QTest::qWaitFor([this] { return second_->text() == QLatin1String("bc"); }, kBoundMsecs))
      << second_->text().toStdString();
  ASSERT_TRUE(Settled());
  EXPECT_EQ((first_->text() + u'|' + second_->text()).toStdString(), "|bc");
}

// A window the keys were typed into that opens a loop of its own once the work is over (the
// preview, shown afresh for each page it turns to) takes them there, in order.
TEST_F(PendingEventsDuringWork, KeysTypedIntoAWindowReachItInTheLoopItOpensAfterTheWork) {
  QDialog page(&window_);
  auto* own = new QLineEdit(&page);
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page, kBoundMsecs));
  own->setFocus();
  bool typed = false;
  QTimer::singleShot(0, &page, [&] {
    Press(own, Qt::Key_P, QStringLiteral("p"), KeyClockNow());
    Press(own, Qt::Key_Q, QStringLiteral("q"), KeyClockNow());
    typed = true;
  });
  while (!typed) ProcessEventsDuringWork();
  EXPECT_EQ(own->text().toStdString(), "") << "a key acted in the middle of the work";
  QString inItsLoop;
  QTimer looking;
  looking.setInterval(10);
  QObject::connect(&looking, &QTimer::timeout, [&] {
    inItsLoop = own->text();
    if (inItsLoop == QLatin1String("pq")) page.accept();
  });
  // Bounded by its work: a window that never gets the keys is closed after the bound.
  QTimer::singleShot(kBoundMsecs, &page, [&] { page.reject(); });
  looking.start();
  page.exec();
  looking.stop();
  EXPECT_EQ(inItsLoop.toStdString(), "pq");
  ASSERT_TRUE(Settled());
  EXPECT_EQ((first_->text() + u'|' + second_->text() + u'|' + own->text()).toStdString(), "||pq");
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
