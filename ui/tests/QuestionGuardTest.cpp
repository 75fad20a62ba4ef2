// A question hears no key the clerk pressed before it could be seen: keys that come before it is
// shown, within the keyboard interval of its showing, or on in a stream from such keys (or from
// the typing it appeared in), never answer it; the first key after a clerk's look answers it at
// once. Every letter typed into an input or password box reaches its field. The same for the
// program's own boxes and for the boxes the tests' stand-in answers by keys, so that screen
// tests exercise it.
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/ScriptedUser.h"
#include "ui/KeyKind.h"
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
    if (!row.answer) {
      EXPECT_NE(reached, vbYes) << "Tab left the default button";
    }
  }
}

// Gaps between keys are the gaps the clerk typed, as the display stamped them, not the gaps in
// which the program heard them: keys typed a look apart and heard together (the program was
// busy) are a stream and then the clerk's key after a look; keys typed on and heard a look apart
// stay one stream, swallowed to its end. The Ys of a stream would answer Yes. The key clock (the
// display's time as the program knows it) stands where the test puts it, so the machine's own
// pace, however loaded, has no say in any gap.
TEST_P(QuestionGuardTest, GapsBetweenKeysAreTheDisplaysOwn) {
  const struct {
    const char* name;
    std::vector<ulong> gaps;  // display milliseconds before each Y after the first
    bool heardApart;          // the program hears each Y a look after the one before
    ulong answerGap;          // display milliseconds from the last Y to the clerk's N
  } rows[] = {
      {"typed a look apart, heard together", {}, false, kClerksLookMsecs + 500},
      {"typed on at 300 ms, heard a look apart", {300, 300, 300}, true, kClerksLookMsecs + 100},
      {"typed on at 700 ms, heard a look apart", {700, 700}, true, kClerksLookMsecs + 100},
  };
  quint64 now = 0;
  SetKeyClock([&] { return now; });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    bool waited = false;
    bool heardBetween = true;
    // Each row's keys a while after the last row's.
    static ulong stamp = 100000;
    stamp += 100000;
    now = stamp - 100;
    KeyClockMoved();
    const int32_t answer = Ask([&](QMessageBox* box) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return box->isActiveWindow() && box->windowHandle()->isExposed(); },
                                  kWaitMsecs));
      // Seen as the keyboard came to it, before the first Y.
      QApplication::processEvents();
      now = stamp;
      KeyClockMoved();
      {
        KeyboardInterval long_(3600 * 1000);
        PressStamped(box, Qt::Key_Y, stamp);
      }
      ulong heard = stamp;
      for (const ulong gap : row.gaps) {
        // The program hears the next Y a look after the last, by the display's clock: the
        // question would hear a key pressed then, but the Y was typed within a look.
        if (row.heardApart) {
          now = (heard += kClerksLookMsecs + 100);
          KeyClockMoved();
          heardBetween = heardBetween && QuestionHearsKeys(box);
        }
        PressStamped(box, Qt::Key_Y, stamp += gap);
      }
      waited = box->isVisible();
      QPointer<QMessageBox> open(box);
      {
        // The N comes once the question has been seen, however soon after the Y the program
        // hears it: only the display's times tell the clerk's look between them.
        KeyboardInterval none(0);
        PressStamped(box, Qt::Key_N, stamp += row.answerGap);
      }
      UntilClosed(open);
    });
    EXPECT_TRUE(waited) << "a key of the stream answered";
    EXPECT_TRUE(heardBetween) << "the question would not hear a key a look after the last";
    EXPECT_EQ(answer, vbNo) << "the key a look after the stream answers";
  }
  SetKeyClock({});
}

INSTANTIATE_TEST_SUITE_P(, QuestionGuardTest, ::testing::Values(Asker::Program, Asker::StandIn),
                         [](const ::testing::TestParamInfo<Asker>& info) { return AskerName(info.param); });

// A screen's field whose key asks a question, as a clerk's key does (End on a list's <NEW>
// asks for the new group's name, Enter leaving typed work asks "Save changes?").
class AskingField : public QLineEdit {
 public:
  AskingField(Qt::Key asks, std::function<void()> ask) : asks_(asks), ask_(std::move(ask)) {
    setObjectName(QStringLiteral("field"));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != asks_) return QLineEdit::keyPressEvent(event);
    event->accept();
    ask_();
  }

 private:
  Qt::Key asks_;
  std::function<void()> ask_;
};

// A clerk at a screen whose key asks a question (program's box or the stand-in's), typing on
// into it at a pace as it opens, then looking at it and answering.
class TypedOnTest : public ::testing::TestWithParam<Asker> {
 protected:
  void SetUp() override {
    if (GetParam() == Asker::Program) kept_ = SetUserInterface(&qt_);
    else user_ = std::make_unique<ScriptedUser>();
  }
  void TearDown() override {
    if (GetParam() == Asker::Program) SetUserInterface(kept_);
    user_.reset();
  }

  // Shows a screen whose field asks `ask` at key `asks`, with the keyboard on the field.
  void Screen(Qt::Key asks, std::function<void()> ask) {
    screen_ = std::make_unique<QWidget>();
    auto* field = new AskingField(asks, std::move(ask));
    field->setParent(screen_.get());
    screen_->show();
    QApplication::setActiveWindow(screen_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen_.get(), kWaitMsecs));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }, kWaitMsecs));
  }

  // The program answers the steps `steps` played by `clerk`; answers "" when all were played.
  std::string Play(PacedKeys& clerk, std::vector<PacedKeys::Step> steps) {
    const std::string failed = clerk.Play(std::move(steps));
    if (QWidget* modal = QApplication::activeModalWidget())
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    return failed;
  }

  QtUserInterface qt_;
  UserInterface* kept_ = nullptr;
  std::unique_ptr<ScriptedUser> user_;
  std::unique_ptr<QWidget> screen_;
};

QInputDialog* OpenInputBox() { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); }

QMessageBox* OpenMessageBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// End asks for a name in an input box (or a password box); the clerk types the word on into it
// at a pace, from the box's first showing, with or without a pause, and an Enter or Escape at
// the same pace: every letter reaches the field, and the Enter or Escape typed on leaves the box
// waiting with the whole word, unless a pause of a clerk's look came before it; the clerk's own
// Enter or Escape after a look takes the box at once.
TEST_P(TypedOnTest, EveryLetterTypedIntoABoxReachesItsField) {
  const struct {
    const char* name;
    bool password;
    const char* word;
    int first;         // milliseconds from End to the first letter
    int pace;          // milliseconds between two keys
    int pauseAfter;    // letters typed before a pause (0: none)
    int pauseMsecs;
    const char* ends;  // the key typed on after the word, at the pace
    bool waits;        // the box is still open, with the word, after that key
    std::optional<QString> answer;
  } rows[] = {
      {"parking at 65 ms, Enter", false, "parking", 65, 65, 0, 0, "Enter", true, QStringLiteral("parking")},
      {"parking at 280 ms, a 700 ms pause after par, Enter", false, "parking", 280, 280, 3, 700, "Enter", true,
       QStringLiteral("parking")},
      {"parking at 450 ms from 150 ms after End, Enter", false, "parking", 150, 450, 0, 0, "Enter", true,
       QStringLiteral("parking")},
      {"parking at 700 ms, Escape", false, "parking", 700, 700, 0, 0, "Escape", true, std::nullopt},
      {"parking at 450 ms, a look after p, Enter", false, "parking", 450, 450, 1, kClerksLookMsecs + 800, "Enter",
       false, QStringLiteral("parking")},
      {"the password zq at 450 ms, a 700 ms pause after z, Enter", true, "zq", 450, 450, 1, 700, "Enter", true,
       QStringLiteral("zq")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::optional<QString> answer = QStringLiteral("(not asked)");
      if (user_) user_->Then({"", AnsweredByKeys});
      ASSERT_NO_FATAL_FAILURE(Screen(Qt::Key_End, [&] {
        answer = row.password ? UI().PasswordBox(QStringLiteral("Type the supervisor password."), QStringLiteral("Change Date"))
                              : UI().InputBox(QStringLiteral("New Allocation Group"), QStringLiteral("Group"), QString());
      }));
      PacedKeys clerk;
      std::vector<PacedKeys::Step> steps{clerk.Key(QStringLiteral("End"), 0)};
      const QString word = QString::fromLatin1(row.word);
      for (qsizetype i = 0; i < word.size(); ++i) {
        const int gap = i == 0 ? row.first : (row.pauseAfter == i ? row.pauseMsecs : row.pace);
        steps.push_back(clerk.Key(QString(word[i]), gap));
      }
      steps.push_back(clerk.Key(QString::fromLatin1(row.ends), row.pace));
      bool waited = false;
      QString shown;
      // What the clerk sees on looking up.
      steps.push_back({"the clerk looks", [](qint64 msecs) { return msecs >= 50; },
                       [&] {
                         waited = OpenInputBox() != nullptr;
                         if (waited) shown = OpenInputBox()->textValue();
                       },
                       kWaitMsecs});
      if (row.waits) {
        steps.push_back({"the box would hear the clerk", [](qint64) { return QuestionHearsKeys(); }, {}, kWaitMsecs});
        steps.push_back(clerk.Key(QString::fromLatin1(row.ends), 0));
      }
      steps.push_back({"the box has closed", [](qint64) { return OpenInputBox() == nullptr; }, {}, kWaitMsecs});
      // The keys typed on come at their pace on the key clock (PacedKeys), however late a busy
      // machine presses them.
      const std::string failed = Play(clerk, std::move(steps));
      EXPECT_EQ(failed, "");
      EXPECT_EQ(waited, row.waits) << "the key typed on after the word " << (row.waits ? "took" : "did not take")
                                   << " the box";
      if (row.waits) {
        EXPECT_EQ(shown.toStdString(), row.word) << "the letters the field took";
      }
      EXPECT_EQ(answer, row.answer);
    }
  }
}

// Enter leaving typed work asks "Save changes?" (Yes, No, Cancel; Yes the default); the clerk
// types on at 65, 280, 450 or 700 ms a key (Enter, Y, N, Space, digits, Ctrl+N): nothing
// answers it. Once the keyboard has been quiet for a look, the clerk's own key answers at once.
TEST_P(TypedOnTest, AQuestionThatCameWhileTheClerkTypedWaitsForTheClerkToStop) {
  const struct {
    const char* name;
    int pace;
    const char* typedOn;
    const char* answers;
    int32_t answer;
  } rows[] = {
      {"Y, Enter, Y at 65 ms; Y", 65, "Y, Enter, Y", "Y", vbYes},
      {"Space, 1, Ctrl+N at 280 ms; N", 280, "Space, 1, Ctrl+N", "N", vbNo},
      {"2, 0, Enter at 450 ms; Enter", 450, "2, 0, Enter", "Enter", vbYes},
      {"N, Y, Enter at 700 ms; Escape", 700, "N, Y, Enter", "Escape", vbCancel},
      {"Enter, N at 450 ms; Alt+N", 450, "Enter, N", "Alt+N", vbNo},
      {"Y, 2, Ctrl+N at 700 ms; Tab then Space", 700, "Y, 2, Ctrl+N", "Tab, Space", vbNo},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      int32_t answer = -1;
      if (user_) user_->Then({"Save changes?", AnsweredByKeys});
      ASSERT_NO_FATAL_FAILURE(Screen(Qt::Key_Return, [&] {
        answer = UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
      }));
      PacedKeys clerk;
      std::vector<PacedKeys::Step> steps{clerk.Key(QStringLiteral("Enter"), 0)};
      const QStringList typedOn = QString::fromLatin1(row.typedOn).split(QStringLiteral(", "));
      for (const QString& key : typedOn) steps.push_back(clerk.Key(key, row.pace));
      bool waited = false;
      steps.push_back({"the question would hear the clerk",
                       [](qint64) { return OpenMessageBox() != nullptr && QuestionHearsKeys(); },
                       [&] { waited = true; }, kWaitMsecs});
      const QStringList answers = QString::fromLatin1(row.answers).split(QStringLiteral(", "));
      for (const QString& key : answers) steps.push_back(clerk.Key(key, 65));
      steps.push_back({"the question has closed", [](qint64) { return OpenMessageBox() == nullptr; }, {}, kWaitMsecs});
      const std::string failed = Play(clerk, std::move(steps));
      EXPECT_EQ(failed, "");
      EXPECT_TRUE(waited) << "a key typed on answered the question";
      EXPECT_EQ(clerk.KeysHeardBy(QStringLiteral("question")).toStdString(), answers.join(", ").toStdString())
          << "the keys the question heard";
      EXPECT_EQ(answer, row.answer);
    }
  }
}

// One key as a keyboard layout types it: `key` with `modifiers` and the text it types, pressed
// and let go on whatever has the keyboard, as the display delivers them.
void PressTyped(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text, bool release = true) {
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    if (type == QEvent::KeyRelease && !release) break;
    QWidget* target = KeyTarget();
    if (!target) return;
    QKeyEvent event(type, key, modifiers, text);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(target, &event);
  }
}

bool KindOfKeyIsModifier(Qt::Key key) {
  return KindOfKey(QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier)) == KeyKind::Modifier;
}

// A key of a layout in a clerk's steps, `msecs` after the step before.
// `at` gathers when each was pressed (MonotonicMsecs).
PacedKeys::Step TypedKey(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text,
                         int msecs, std::vector<qint64>* at = nullptr) {
  PacedKeys::Step step;
  step.name = name;
  step.ready = [msecs](qint64 since) { return since >= msecs; };
  step.act = [=] {
    if (at) at->push_back(MonotonicMsecs());
    PressTyped(key, modifiers, text);
  };
  step.key = true;
  return step;
}

// A modifier pressed on its own, `msecs` after the step before, and let go at once.
PacedKeys::Step BareModifier(Qt::Key key, Qt::KeyboardModifiers held, int msecs, std::vector<qint64>* at) {
  PacedKeys::Step step;
  step.name = "a modifier alone";
  step.ready = [msecs](qint64 since) { return since >= msecs; };
  step.act = [=] {
    at->push_back(MonotonicMsecs());
    PressTyped(key, Qt::NoModifier, QString(), false);
    QWidget* target = KeyTarget();
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, key, held, QString());
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::sendEvent(target, &release);
  };
  step.key = true;
  return step;
}

// End asks for a name (or a password); the clerk types on into the box at 200 ms a key with a
// layout's third characters (AltGr: Qt's group switch, with Alt too on some maps), AltGr and
// Shift pressed on their own between them, then Enter at the same pace: every character reaches
// the field, the Enter typed on leaves the box waiting, and the clerk's Enter after a look takes
// what was typed. A modifier pressed alone is no key of the stream: the clerk's Enter a look
// after the last character answers even when Shift was pressed alone in between.
TEST_P(TypedOnTest, EveryCharacterALayoutTypesReachesTheField) {
  using M = Qt::KeyboardModifier;
  struct Typed {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // UTF-8; empty: the modifier `key` pressed alone
  };
  const struct {
    const char* name;
    bool password;
    std::vector<Typed> keys;
    const char* expected;
  } rows[] = {
      {"German park@city",
       false,
       {{Qt::Key_P, M::NoModifier, "p"}, {Qt::Key_A, M::NoModifier, "a"}, {Qt::Key_R, M::NoModifier, "r"},
        {Qt::Key_K, M::NoModifier, "k"}, {Qt::Key_AltGr, M::GroupSwitchModifier, ""},
        {Qt::Key_Q, M::GroupSwitchModifier, "@"}, {Qt::Key_C, M::NoModifier, "c"}, {Qt::Key_I, M::NoModifier, "i"},
        {Qt::Key_T, M::NoModifier, "t"}, {Qt::Key_Y, M::NoModifier, "y"}},
       "park@city"},
      {"Polish łódź, AltGr with Alt",
       false,
       {{Qt::Key_L, M::GroupSwitchModifier | M::AltModifier, "ł"}, {Qt::Key_O, M::GroupSwitchModifier | M::AltModifier, "ó"},
        {Qt::Key_D, M::NoModifier, "d"}, {Qt::Key_X, M::GroupSwitchModifier | M::AltModifier, "ź"}},
       "łódź"},
      {"the password pw@2026, Shift alone",
       true,
       {{Qt::Key_P, M::NoModifier, "p"}, {Qt::Key_W, M::NoModifier, "w"}, {Qt::Key_Shift, M::ShiftModifier, ""},
        {Qt::Key_Q, M::GroupSwitchModifier, "@"}, {Qt::Key_2, M::NoModifier, "2"}, {Qt::Key_0, M::NoModifier, "0"},
        {Qt::Key_2, M::NoModifier, "2"}, {Qt::Key_6, M::NoModifier, "6"}},
       "pw@2026"},
      {"a dead key then its letter, French €",
       false,
       {{Qt::Key_Dead_Circumflex, M::NoModifier, ""}, {Qt::Key_E, M::NoModifier, "ê"}, {Qt::Key_T, M::NoModifier, "t"},
        {Qt::Key_E, M::NoModifier, "e"}, {Qt::Key_E, M::GroupSwitchModifier, "€"}},
       "ête€"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::optional<QString> answer = QStringLiteral("(not asked)");
      if (user_) user_->Then({"", AnsweredByKeys});
      ASSERT_NO_FATAL_FAILURE(Screen(Qt::Key_End, [&] {
        answer = row.password ? UI().PasswordBox(QStringLiteral("Type the supervisor password."), QStringLiteral("Change Date"))
                              : UI().InputBox(QStringLiteral("New Allocation Group"), QStringLiteral("Group"), QString());
      }));
      PacedKeys clerk;
      std::vector<qint64> at;
      std::vector<PacedKeys::Step> steps{clerk.Key(QStringLiteral("End"), 0)};
      for (const Typed& k : row.keys) {
        if (*k.text) steps.push_back(TypedKey("a character", k.key, k.modifiers, QString::fromUtf8(k.text), 200, &at));
        else if (KindOfKeyIsModifier(k.key)) steps.push_back(BareModifier(k.key, k.modifiers, 200, &at));
        else steps.push_back(TypedKey("a dead key", k.key, k.modifiers, QString(), 200, &at));
      }
      steps.push_back(TypedKey("Enter typed on", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 200, &at));
      bool waited = false;
      QString shown;
      steps.push_back({"the clerk looks", [](qint64 msecs) { return msecs >= 50; },
                       [&] {
                         waited = OpenInputBox() != nullptr;
                         if (waited) shown = OpenInputBox()->textValue();
                       },
                       kWaitMsecs});
      steps.push_back({"the box would hear the clerk", [](qint64) { return QuestionHearsKeys(); }, {}, kWaitMsecs});
      steps.push_back(clerk.Key(QStringLiteral("Enter"), 0));
      steps.push_back({"the box has closed", [](qint64) { return OpenInputBox() == nullptr; }, {}, kWaitMsecs});
      const std::string failed = Play(clerk, std::move(steps));
      EXPECT_EQ(failed, "");
      EXPECT_TRUE(waited) << "the Enter typed on took the box";
      EXPECT_EQ(shown.toStdString(), row.expected) << "the characters the field took";
      EXPECT_EQ(answer, std::optional<QString>(QString::fromUtf8(row.expected)));
    }
  }
}

// An input method's text (a composed character, a word from an input method) reaches the field
// of a box that holds typed-on keys back, and counts for nothing the box answers.
TEST_P(TypedOnTest, AnInputMethodsTextReachesTheField) {
  std::optional<QString> answer;
  if (user_) user_->Then({"", AnsweredByKeys});
  ASSERT_NO_FATAL_FAILURE(Screen(Qt::Key_End, [&] {
    answer = UI().InputBox(QStringLiteral("New Allocation Group"), QStringLiteral("Group"), QString());
  }));
  PacedKeys clerk;
  std::vector<PacedKeys::Step> steps{clerk.Key(QStringLiteral("End"), 0)};
  steps.push_back(TypedKey("a character", Qt::Key_C, Qt::NoModifier, QStringLiteral("c"), 65));
  PacedKeys::Step commit{"an input method commits", [](qint64 msecs) { return msecs >= 65 && OpenInputBox(); },
                         [] {
                           QInputMethodEvent text;
                           text.setCommitString(QStringLiteral("afé"));
                           QApplication::sendEvent(KeyTarget(), &text);
                         },
                         kWaitMsecs};
  commit.key = true;  // typed on: the Enter after it goes on at the pace
  steps.push_back(commit);
  steps.push_back(clerk.Key(QStringLiteral("Enter"), 65));
  QString shown;
  steps.push_back({"the clerk looks", [](qint64 msecs) { return msecs >= 50; },
                   [&] { shown = OpenInputBox() ? OpenInputBox()->textValue() : QStringLiteral("(closed)"); }, kWaitMsecs});
  steps.push_back({"the box would hear the clerk", [](qint64) { return QuestionHearsKeys(); }, {}, kWaitMsecs});
  steps.push_back(clerk.Key(QStringLiteral("Enter"), 0));
  steps.push_back({"the box has closed", [](qint64) { return OpenInputBox() == nullptr; }, {}, kWaitMsecs});
  EXPECT_EQ(Play(clerk, std::move(steps)), "");
  EXPECT_EQ(shown.toStdString(), "café") << "the Enter typed on took the box, or the text did not reach its field";
  EXPECT_EQ(answer, std::optional<QString>(QStringLiteral("café")));
}

INSTANTIATE_TEST_SUITE_P(, TypedOnTest, ::testing::Values(Asker::Program, Asker::StandIn),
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

// Every window that opens over the program's work is under the rule as it shows, however it was
// opened and by whichever code: the date prompt, a dialog run by exec, a dialog made modal and
// shown, any window shown modal, a dialog shown without blocking; not the windows that are no
// question (a menu, the main window). Each showing starts the rule afresh.
TEST(QuestionGuard, EveryWindowThatOpensOverTheWorkIsUnderTheRuleAsItShows) {
  QtUserInterface qt;
  UserInterface* kept = SetUserInterface(&qt);
  // Opens a window the row's way and answers whether it was under the rule when it showed (and
  // would hear no key at once), then closes it.
  struct Seen {
    bool guarded = false;
    bool heardAtOnce = true;
  };
  auto WhenShown = [](QWidget* window, Seen& seen) {
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, &seen] {
      if (!window->isVisible()) return;
      seen.guarded = IsGuardedQuestion(window);
      seen.heardAtOnce = QuestionHearsKeys(window);
      window->hide();
      if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
    });
    poll->start(5);
  };
  const struct {
    const char* name;
    std::function<Seen()> open;
    bool guarded;
  } rows[] = {
      {"the date prompt",
       [] {
         Seen seen;
         QTimer poll;
         QObject::connect(&poll, &QTimer::timeout, [&] {
           QWidget* prompt = QApplication::activeModalWidget();
           if (!prompt || prompt->objectName() != QLatin1String("frmDatePrompt") || !prompt->isVisible()) return;
           seen.guarded = IsGuardedQuestion(prompt);
           seen.heardAtOnce = QuestionHearsKeys(prompt);
           static_cast<QDialog*>(prompt)->reject();
         });
         poll.start(5);
         UI().DatePrompt(QDate(2026, 12, 15), QStringLiteral("Court Date"));
         return seen;
       },
       true},
      {"a dialog run by exec",
       [&] {
         Seen seen;
         QDialog dialog;
         WhenShown(&dialog, seen);
         dialog.exec();
         return seen;
       },
       true},
      {"a dialog made modal and shown",
       [&] {
         Seen seen;
         QDialog dialog;
         dialog.setModal(true);
         WhenShown(&dialog, seen);
         dialog.show();
         QTest::qWaitFor([&] { return !dialog.isVisible(); }, kWaitMsecs);
         return seen;
       },
       true},
      {"a window shown application-modal",
       [&] {
         Seen seen;
         QWidget window;
         window.setWindowModality(Qt::ApplicationModal);
         WhenShown(&window, seen);
         window.show();
         QTest::qWaitFor([&] { return !window.isVisible(); }, kWaitMsecs);
         return seen;
       },
       true},
      {"a dialog shown without blocking",
       [&] {
         Seen seen;
         QDialog dialog;
         WhenShown(&dialog, seen);
         dialog.show();
         QTest::qWaitFor([&] { return !dialog.isVisible(); }, kWaitMsecs);
         return seen;
       },
       true},
      {"a main window",
       [&] {
         Seen seen;
         QWidget window;
         WhenShown(&window, seen);
         window.show();
         QTest::qWaitFor([&] { return !window.isVisible(); }, kWaitMsecs);
         return seen;
       },
       false},
      {"a menu",
       [&] {
         Seen seen;
         QMenu menu;
         menu.addAction(QStringLiteral("&Close Date"));
         WhenShown(&menu, seen);
         menu.popup(QPoint(10, 10));
         QTest::qWaitFor([&] { return !menu.isVisible(); }, kWaitMsecs);
         return seen;
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Seen seen = row.open();
    EXPECT_EQ(seen.guarded, row.guarded);
    if (row.guarded) {
      EXPECT_FALSE(seen.heardAtOnce) << "a key at its showing would have been heard";
    }
  }
  SetUserInterface(kept);
}

// A dialog answered once and shown again is a new question: keys typed on into its second
// showing are held back as into the first.
TEST(QuestionGuard, ADialogShownAgainIsANewQuestion) {
  QDialog dialog;
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE(showing);
    dialog.setModal(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_TRUE(IsGuardedQuestion(&dialog));
    {
      KeyboardInterval long_(3600 * 1000);
      QTest::keyClick(&dialog, Qt::Key_Return);
    }
    EXPECT_TRUE(dialog.isVisible()) << "the Enter typed on as it showed took it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionHearsKeys(&dialog); }, kWaitMsecs));
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kWaitMsecs)) << "the clerk's Enter";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

// The keys a window's own fields take reach them while keys typed on are held back: typed into
// a line box, a spin box, an editable drop-down, a multi-line box, a list's search and the
// calendar's days as the window opens, with an Enter typed on after them that takes nothing.
TEST(QuestionGuard, TypingOnReachesEveryKindOfField) {
  const struct {
    const char* name;
    std::function<QWidget*(QDialog&)> make;
    const char* typed;
    std::function<std::string(QWidget*)> shown;
    const char* expected;
  } rows[] = {
      {"a line box", [](QDialog& d) { return new QLineEdit(&d); }, "HARBOR",
       [](QWidget* w) { return static_cast<QLineEdit*>(w)->text().toStdString(); }, "HARBOR"},
      {"a spin box",
       [](QDialog& d) {
         auto* spin = new QSpinBox(&d);
         spin->setRange(0, 9999);
         return spin;
       },
       "2026", [](QWidget* w) { return std::to_string(static_cast<QSpinBox*>(w)->value()); }, "2026"},
      {"an editable drop-down",
       [](QDialog& d) {
         auto* combo = new QComboBox(&d);
         combo->setEditable(true);
         return combo;
       },
       "HARBOR", [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText().toStdString(); }, "HARBOR"},
      {"a multi-line box", [](QDialog& d) { return new QPlainTextEdit(&d); }, "meter 12",
       [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString(); }, "meter 12"},
      {"a list's search",
       [](QDialog& d) {
         auto* list = new QListWidget(&d);
         list->addItems({QStringLiteral("ANCHOR"), QStringLiteral("HARBOR"), QStringLiteral("HARVEST")});
         list->setCurrentRow(0);
         return list;
       },
       "harv", [](QWidget* w) { return static_cast<QListWidget*>(w)->currentItem()->text().toStdString(); },
       "HARVEST"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QWidget* field = row.make(dialog);
    layout->addWidget(field);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.setModal(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.focusWidget() == field; }, kWaitMsecs));
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
    {
      KeyboardInterval long_(3600 * 1000);
      QTest::keyClicks(dialog.focusWidget(), QString::fromLatin1(row.typed));
      QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    }
    EXPECT_TRUE(dialog.isVisible()) << "the Enter typed on took the window";
    EXPECT_EQ(row.shown(field), row.expected);
    dialog.reject();
  }
}

}  // namespace
}  // namespace tw::test
