// A question hears no key the clerk pressed before it could be seen: keys that come before it is
// shown, within the keyboard interval of its showing, or on in a stream from such keys, do
// nothing to it; the first key after a pause answers it at once. The same for the program's own
// box and for the box the tests' stand-in answers by keys, so that screen tests exercise it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "testsupport/ScriptedUser.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kWaitMsecs = 10000;
constexpr int kInterval = 400;

// The keyboard interval set to `msecs` while it lives: an hour makes every key a test presses
// come within it, however long a loaded machine holds the test up between two keys.
class KeyboardInterval {
 public:
  explicit KeyboardInterval(int msecs) : kept_(QApplication::keyboardInputInterval()) {
    QApplication::setKeyboardInputInterval(msecs);
  }
  ~KeyboardInterval() { QApplication::setKeyboardInputInterval(kept_); }

 private:
  int kept_;
};

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Where a key pressed now goes: the question's widget with the focus, else the question.
QWidget* Target(QWidget* question) {
  QWidget* focus = QApplication::focusWidget();
  return focus && question->isAncestorOf(focus) ? focus : question;
}

void Press(QWidget* question, const Key& k) { QTest::keyClick(Target(question), k.key, k.modifiers); }

// A key press and release as the display delivers them, stamped with the display's time of the
// press (milliseconds): the gaps between stamps are the gaps the clerk typed.
void PressStamped(QWidget* question, Qt::Key key, ulong stamp) {
  const QString text = QString(QChar(key)).toLower();
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QWidget* target = Target(question);
    QKeyEvent event(type, key, Qt::NoModifier, text);
    event.setTimestamp(stamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(target, &event);
  }
}

// Who asks: the program's own box, or the box the stand-in answers by the keys that reach it.
enum class Asker { Program, StandIn };

std::string AskerName(Asker asker) { return asker == Asker::Program ? "ProgramsBox" : "StandInsBox"; }

class QuestionGuardTest : public ::testing::TestWithParam<Asker> {
 protected:
  // Asks "Save changes?" (Yes, No, Cancel; Yes the default) as the asker does, and once the box
  // is open (shown; maybe not yet seen) hands it to `whileOpen`, which presses keys on it. A box
  // still open after `whileOpen` fails the test and is cancelled. Answers the box's answer.
  int32_t Ask(const std::function<void(QMessageBox*)>& whileOpen) {
    QtUserInterface qt;
    std::unique_ptr<ScriptedUser> user;
    UserInterface* kept = nullptr;
    if (GetParam() == Asker::Program) kept = SetUserInterface(&qt);
    else user = std::make_unique<ScriptedUser>(std::initializer_list<ScriptedUser::Step>{{"Save changes?", AnsweredByKeys}});
    bool handed = false;
    QTimer poll;
    poll.setInterval(2);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) {
        if (clock.elapsed() > kWaitMsecs) poll.stop();
        return;
      }
      poll.stop();
      handed = true;
      QPointer<QMessageBox> open(box);
      whileOpen(box);
      if (open && open->isVisible()) {
        ADD_FAILURE() << "the question is still open";
        open->reject();
      }
    });
    poll.start();
    const int32_t answer = UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
    if (GetParam() == Asker::Program) SetUserInterface(kept);
    EXPECT_TRUE(handed) << "no question opened";
    return answer;
  }

  // Waits until the question has closed: a button's letter clicks it as a click looks, on a
  // short timer of its own.
  static void UntilClosed(const QPointer<QMessageBox>& box) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box || !box->isVisible(); }, kWaitMsecs)) << "the question stays open";
  }

  // Waits until the question would hear a key pressed now.
  static void UntilItHears(QMessageBox* box, int seenMsecs = 0) {
    QElapsedTimer open;
    open.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.elapsed() >= seenMsecs && QuestionHearsKeys(box); }, kWaitMsecs))
        << "the question never heard keys";
  }
};

// Keys typed on into a question before the clerk could have read it do nothing, whatever they
// are; the question still waits, and the clerk's own key after a pause answers it.
TEST_P(QuestionGuardTest, KeysTypedOnBeforeTheQuestionCouldBeSeenDoNothing) {
  const struct {
    const char* name;
    std::vector<Key> keys;
  } rows[] = {
      {"Y", {{Qt::Key_Y}}},
      {"N", {{Qt::Key_N}}},
      {"Enter", {{Qt::Key_Return}}},
      {"Escape", {{Qt::Key_Escape}}},
      {"Alt+Y", {{Qt::Key_Y, Qt::AltModifier}}},
      {"Alt+N", {{Qt::Key_N, Qt::AltModifier}}},
      {"Tab then Space", {{Qt::Key_Tab}, {Qt::Key_Space}}},
      {"Space", {{Qt::Key_Space}}},
      {"keypad Enter", {{Qt::Key_Enter, Qt::KeypadModifier}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    bool waited = false;
    uint64_t swallowed = 0;
    const int32_t answer = Ask([&](QMessageBox* box) {
      const uint64_t before = KeysSwallowedByQuestions();
      {
        KeyboardInterval long_(3600 * 1000);
        for (const Key& k : row.keys) Press(box, k);
      }
      waited = box->isVisible();
      swallowed = KeysSwallowedByQuestions() - before;
      UntilItHears(box);
      QPointer<QMessageBox> open(box);
      Press(box, {Qt::Key_Escape});
      UntilClosed(open);
    });
    EXPECT_TRUE(waited) << "the typed-on keys answered the question";
    EXPECT_GE(swallowed, 2 * row.keys.size()) << "each key's press and release do nothing";
    EXPECT_EQ(answer, vbCancel) << "the clerk's Escape answers";
  }
}

// After the question has shown for a second, the clerk's own key answers it at once: every key
// is heard, and the question closes with no other key.
TEST_P(QuestionGuardTest, TheClerksOwnKeysAnswerAtOnce) {
  const struct {
    const char* name;
    std::vector<Key> keys;
    int32_t answer;  // 0: the button Tab reached
  } rows[] = {
      {"Y", {{Qt::Key_Y}}, vbYes},
      {"N", {{Qt::Key_N}}, vbNo},
      {"Enter takes the default", {{Qt::Key_Return}}, vbYes},
      {"Escape", {{Qt::Key_Escape}}, vbCancel},
      {"Alt+Y", {{Qt::Key_Y, Qt::AltModifier}}, vbYes},
      {"Alt+N", {{Qt::Key_N, Qt::AltModifier}}, vbNo},
      {"Tab then Space", {{Qt::Key_Tab}, {Qt::Key_Space}}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t reached = -1;
    bool closedAtTheLastKey = false;
    uint64_t swallowed = 0;
    const int32_t answer = Ask([&](QMessageBox* box) {
      UntilItHears(box, 1000);
      const uint64_t before = KeysSwallowedByQuestions();
      QPointer<QMessageBox> open(box);
      for (size_t i = 0; i < row.keys.size(); ++i) {
        if (i + 1 == row.keys.size()) {
          auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
          reached = button ? QtUserInterface::Answer(box->standardButton(button)) : 0;
        }
        Press(box, row.keys[i]);
      }
      swallowed = KeysSwallowedByQuestions() - before;
      UntilClosed(open);
      closedAtTheLastKey = !open || !open->isVisible();
    });
    EXPECT_TRUE(closedAtTheLastKey);
    EXPECT_EQ(swallowed, 0u);
    EXPECT_EQ(answer, row.answer ? row.answer : reached);
    if (!row.answer) EXPECT_NE(reached, vbYes) << "Tab left the default button";
  }
}

// A stream of keys whose gaps (as the display stamped them) stay under the keyboard interval is
// swallowed to its end, long after the question's own interval, even when the program hears them
// late; the first key after a pause answers. The Ys of the stream would answer Yes.
TEST_P(QuestionGuardTest, AStreamUnderTheIntervalIsSwallowedToItsEnd) {
  ASSERT_EQ(QApplication::keyboardInputInterval(), kInterval);
  bool waited = false;
  const int32_t answer = Ask([&](QMessageBox* box) {
    ulong stamp = 100000;
    {
      KeyboardInterval long_(3600 * 1000);
      PressStamped(box, Qt::Key_Y, stamp);
    }
    // Past the question's own interval by the program's clock: only the gaps keep the stream.
    UntilItHears(box);
    for (int i = 0; i < 10; ++i) PressStamped(box, Qt::Key_Y, stamp += 300);
    waited = box->isVisible();
    QPointer<QMessageBox> open(box);
    PressStamped(box, Qt::Key_N, stamp += 450);
    UntilClosed(open);
  });
  EXPECT_TRUE(waited) << "a key of the stream answered";
  EXPECT_EQ(answer, vbNo) << "the key after the pause answers";
}

INSTANTIATE_TEST_SUITE_P(, QuestionGuardTest, ::testing::Values(Asker::Program, Asker::StandIn),
                         [](const ::testing::TestParamInfo<Asker>& info) { return AskerName(info.param); });

// A key that comes to a question before it is shown does nothing, and starts the interval of
// keys typed on.
TEST(QuestionGuard, AKeyBeforeTheQuestionIsShownDoesNothing) {
  QMessageBox box;
  QtUserInterface::Setup(box, QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
  GuardQuestion(box);
  EXPECT_TRUE(IsGuardedQuestion(&box));
  const uint64_t before = KeysSwallowedByQuestions();
  QTest::keyClick(&box, Qt::Key_Y);
  EXPECT_GE(KeysSwallowedByQuestions() - before, 2u) << "its press and release";
  EXPECT_FALSE(QuestionHearsKeys(&box));
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  box.activateWindow();
  QApplication::setActiveWindow(&box);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionHearsKeys(&box); }, kWaitMsecs));
  EXPECT_EQ(box.clickedButton(), nullptr);
  QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_N);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, kWaitMsecs));
  EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
}

// A widget that was never put under the rule hears every key.
TEST(QuestionGuard, AnUnguardedWindowHearsEveryKey) {
  QMessageBox box;
  EXPECT_FALSE(IsGuardedQuestion(&box));
  EXPECT_TRUE(QuestionHearsKeys(&box));
}

}  // namespace
}  // namespace tw::test
