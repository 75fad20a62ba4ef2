// Keys typed while the program works on behalf of a key wait until the work is done, in order,
// and reach where the work left the keyboard (a shortcut among them acts as a shortcut); a
// window that listens meanwhile (a wait's box) hears its own keys at once, and a wait's box
// that takes no keyboard hears only its Cancel pressed after a look, every other key waiting for
// the screen; a window that hears through the work (a run dialog that waits) hears its keys in
// every processing of it; a window the work opens takes the keys, a box that tells the work's
// end drops them and says how many; input a window lets go of is never handed on. Keys from the stand-in keyboard, typed from a timer that fires while the work processes
// its pending events, as a clerk's keys come in the middle of it.
#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/InputDuringWork.h"
#include "ui/QtUserInterface.h"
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

// A wait's box takes no keyboard: every key typed while it shows waits for the screen with the
// rest, an Escape and an Alt+C typed on among them too, but for its Cancel pressed after a look
// (Escape, or Alt and its letter), which stops the wait wherever it was typed.
TEST_F(PendingEventsDuringWork, AWaitsBoxHoldsEveryKeyButItsCancelPressedAfterALook) {
  // Later than every key the display stamped before.
  quint64 now = KeyClockNow() + 60000;
  SetKeyClock([&now] { return now; });
  QDialog box(nullptr, Qt::Dialog | Qt::WindowDoesNotAcceptFocus);
  box.setAttribute(Qt::WA_ShowWithoutActivating);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &box);
  cancel->setFocusPolicy(Qt::NoFocus);
  QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
  int stopped = 0;
  QObject::connect(&box, &QDialog::rejected, [&stopped] { ++stopped; });
  const auto shows = [&] {
    box.show();
    return QTest::qWaitForWindowExposed(&box, kBoundMsecs);
  };
  ASSERT_TRUE(shows());
  Work(
      [&] {
        // Read only now, stamped a moment before the box could be seen: the clerk's keys.
        Press(first_, Qt::Key_B, QStringLiteral("b"), now - 60);
        Press(first_, Qt::Key_C, QStringLiteral("c"), now - 48);
        // Typed on while the box shows, an Escape and an Alt+C among them.
        Press(first_, Qt::Key_X, QStringLiteral("x"), now + 5);
        Press(first_, Qt::Key_Escape, QString(), now + 200);
        Press(first_, Qt::Key_C, QString(), now + 400, Qt::AltModifier);
        Press(first_, Qt::Key_Dead_Circumflex, QString(), now + 600);
      },
      &box, OtherInput::HeldButEscape);
  EXPECT_EQ(stopped, 0) << "a key typed on stopped the wait";
  box.hide();
  EXPECT_EQ(shownDuringWork_.toStdString(), "|");
  ASSERT_TRUE(QTest::qWaitFor([this] { return second_->text() == QLatin1String("bcx"); }, kBoundMsecs))
      << second_->text().toStdString();
  ASSERT_TRUE(Settled());
  // The dead key held with the rest begins the accent of the next key.
  now += 1500;
  Press(second_, Qt::Key_E, QStringLiteral("e"), now);
  EXPECT_EQ((first_->text() + u'|' + second_->text()).toStdString(), "|bcx\u00ea");
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cancels[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Alt+C", Qt::Key_C, Qt::AltModifier}};
  for (const auto& c : cancels) {
    SCOPED_TRACE(c.name);
    second_->clear();
    now += 3000;
    ASSERT_TRUE(shows());
    stopped = 0;
    now += 3000;
    Work(
        [&] {
          // After a look, where the clerk's keyboard is: the box's; then a key typed on.
          Press(first_, c.key, QString(), now, c.modifiers);
          Press(first_, Qt::Key_Z, QStringLiteral("z"), now + 200);
        },
        &box, OtherInput::HeldButEscape);
    EXPECT_EQ(stopped, 1) << "the Cancel pressed after a look did not stop the wait";
    box.hide();
    ASSERT_TRUE(Settled());
    EXPECT_EQ((first_->text() + u'|' + second_->text()).toStdString(), "|z");
  }
  SetKeyClock({});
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

// The clerk's Tab and z typed during a save are held for the screen; the save's end leaves the
// field it was typed in as the program does before a command, by a Tab of its own. That Tab acts
// at once, where the program types it, and the clerk's keys follow it: one Tab moves one field,
// and the z lands in the field the clerk's Tab reached.
TEST_F(PendingEventsDuringWork, AKeyTheProgramTypesItselfActsAtOnceBesideHeldKeys) {
  bool typed = false;
  QTimer::singleShot(0, &window_, [&] {
    Press(first_, Qt::Key_Tab, QString(), KeyClockNow());
    Press(first_, Qt::Key_Z, QStringLiteral("z"), KeyClockNow());
    typed = true;
  });
  while (!typed) ProcessEventsDuringWork();
  ASSERT_TRUE(InputHeldDuringWork());
  QtUserInterface::SendKeyToFocus(Qt::Key_Tab, Qt::NoModifier);
  EXPECT_TRUE(second_->hasFocus()) << "the program's own Tab waited behind the clerk's keys";
  ASSERT_TRUE(Settled());
  EXPECT_EQ((first_->text() + u'|' + second_->text() + u'|' + third_->text()).toStdString(), "||z");
  EXPECT_TRUE(third_->hasFocus());
}

// The work's end opens a window of its own before the keys typed meanwhile are handed on. A
// window the work opens (a preview, a dialog) takes them, as they would have reached it had the
// work taken no time; a box that tells how the work ended (the words a wait that ran out says)
// means it did not end as the keys assumed: they are dropped, none acts in the box or the screen
// beneath, and the box says how many keys were not taken. Either window hears what the clerk
// types once it shows.
TEST_F(PendingEventsDuringWork, KeysHeldWhenTheWorkOpensAWindowReachItOrAreDroppedWhenItTellsTheWorksEnd) {
  for (const bool tells : {false, true}) {
    SCOPED_TRACE(tells ? "a box tells the work's end" : "the work opens a window");
    first_->clear();
    second_->clear();
    first_->setFocus();
    Work([this] {
      Press(first_, Qt::Key_B, QStringLiteral("b"), KeyClockNow());
      Press(first_, Qt::Key_C, QStringLiteral("c"), KeyClockNow());
      Press(first_, Qt::Key_Shift, QString(), KeyClockNow(), Qt::ShiftModifier);
    });
    std::unique_ptr<QDialog> window;
    QLineEdit* own = nullptr;
    if (tells) {
      window = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString(), QStringLiteral("Nothing was saved."),
                                             QMessageBox::Ok, &window_);
    } else {
      window = std::make_unique<QDialog>(&window_);
      own = new QLineEdit(window.get());
    }
    QString screenWhileShown = QStringLiteral("(never shown)");
    QString said;
    QTimer typing;
    typing.setInterval(10);
    QObject::connect(&typing, &QTimer::timeout, [&] {
      if (!window->isVisible()) return;
      // The clerk types into the window once it has every held key (the releases and the Shift
      // after the text too) and the keyboard: a key typed while held ones still wait is held
      // behind them, and the window closing at once would leave it to the screen beneath.
      if (own && (own->text() != QLatin1String("bc") || InputHeldDuringWork() || !window->isActiveWindow() ||
                  !QuestionHearsKeys(window.get())))
        return;
      typing.stop();
      screenWhileShown = first_->text() + u'|' + second_->text();
      if (auto* box = qobject_cast<QMessageBox*>(window.get())) said = box->text();
      if (own) Press(own, Qt::Key_X, QStringLiteral("x"), KeyClockNow());
      window->accept();
    });
    typing.start();
    // Bounded: a window that never gets the keys is closed after the bound.
    QTimer::singleShot(kBoundMsecs, window.get(), [&] { window->reject(); });
    window->exec();
    typing.stop();
    EXPECT_EQ(screenWhileShown.toStdString(), "|") << "a key held for the screen acted while the window showed";
    ASSERT_TRUE(Settled());
    EXPECT_EQ((first_->text() + u'|' + second_->text()).toStdString(), "|") << "a held key acted in the screen";
    if (own) {
      EXPECT_EQ(own->text().toStdString(), "bcx") << "the window the work opened did not take the keys";
    } else {
      EXPECT_EQ(said.toStdString(), "Nothing was saved.\n\n2 keys typed meanwhile were not taken.");
    }
  }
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
