// The rule for questions on the key clock that the test drives: keys stamped as the display
// stamps them and a question's showing on the same clock, so what the rule makes of them never
// depends on the machine's speed. A held-back key is never turned into another (Tab then Space
// types no blank), a question shows by its buttons whether it listens, and a clerk who presses
// on seeing it does not listen yet is heard within a bounded time.
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

constexpr int kWaitMsecs = 10000;
constexpr int kInterval = 400;  // the keyboard interval the tests set
constexpr quint64 kStart = 7'000'000;

// One key as the clerk presses it: its name as written, the key, what it types.
struct Key {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Key Written(const QString& name) {
  if (name == QLatin1String("Tab")) return {"Tab", Qt::Key_Tab};
  if (name == QLatin1String("Space")) return {"Space", Qt::Key_Space};
  if (name == QLatin1String("Enter")) return {"Enter", Qt::Key_Return};
  if (name == QLatin1String("Escape")) return {"Escape", Qt::Key_Escape};
  if (name == QLatin1String("Alt+N")) return {"Alt+N", Qt::Key_N, Qt::AltModifier};
  if (name == QLatin1String("Ctrl+N")) return {"Ctrl+N", Qt::Key_N, Qt::ControlModifier};
  if (name == QLatin1String("Shift")) return {"Shift", Qt::Key_Shift};
  if (name.startsWith(QLatin1String("Shift+")))
    return {"capital", static_cast<Qt::Key>(name.at(6).toUpper().unicode()), Qt::ShiftModifier};
  return {"letter", static_cast<Qt::Key>(name.toUpper().at(0).unicode())};
}

QString TextOf(const Key& k) {
  if (k.modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
    return k.modifiers & Qt::ControlModifier ? QString(QChar(k.key - Qt::Key_A + 1)) : QString(QChar(k.key)).toLower();
  }
  switch (k.key) {
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Return: return QStringLiteral("\r");
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Shift: return QString();
    default: return k.modifiers & Qt::ShiftModifier ? QString(QChar(k.key)) : QString(QChar(k.key)).toLower();
  }
}

// The key clock, standing still but where the test moves it.
class DrivenClock {
 public:
  DrivenClock() : now_(Start()), interval_(QApplication::keyboardInputInterval()) {
    QApplication::setKeyboardInputInterval(kInterval);
    SetKeyClock([this] { return now_; });
  }
  ~DrivenClock() {
    Start() = now_ + 100 * kClerksLookMsecs;
    SetKeyClock({});
    QApplication::setKeyboardInputInterval(interval_);
  }
  quint64 now() const { return now_; }
  void To(quint64 at) {
    now_ = at;
    KeyClockMoved();
  }

 private:
  // Each test's clock starts after the last one ended, as the display's only goes on.
  static quint64& Start() {
    static quint64 start = kStart;
    return start;
  }

  quint64 now_;
  int interval_;
};

// Presses and releases `k` on what has the keyboard, as the display delivers a key it stamped
// at `at` (its shortcut override first); the clock moves to that moment.
void PressAt(DrivenClock& clock, const Key& k, quint64 at) {
  clock.To(at);
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr) << "nothing has the keyboard";
  const QString text = TextOf(k);
  if (!qt_sendShortcutOverrideEvent(target, static_cast<ulong>(at), k.key, k.modifiers, text)) {
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, text);
    press.setTimestamp(at);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::sendEvent(target, &press);
  }
  QWidget* now = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  if (!now) return;
  QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, text);
  release.setTimestamp(at);
  QSpontaneKeyEvent::setSpontaneous(&release);
  QApplication::sendEvent(now, &release);
}

QList<QAbstractButton*> Buttons(QWidget& question) { return question.findChildren<QAbstractButton*>(); }

// Whether every button of `question` is available (`available`) or every one unavailable.
bool ButtonsAre(QWidget& question, bool available) {
  for (QAbstractButton* button : Buttons(question))
    if (button->isVisible() && button->isEnabled() != available) return false;
  return !Buttons(question).empty();
}

// A screen with a field whose key raised a question: the clerk's key at kStart.
class QuestionClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.show();
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
  }

  // The keyboard on the screen's field, as after a question closed.
  void BackToScreen() {
    screen_.activateWindow();
    QApplication::setActiveWindow(&screen_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen_, kWaitMsecs));
    field_->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == field_; }, kWaitMsecs));
  }

  // Shows `question` as the program's modal box and waits until it has the keyboard; its
  // showing is at `shownAt` on the key clock.
  void Open(QWidget& question, quint64 shownAt) {
    clock_.To(shownAt);
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    QApplication::setActiveWindow(&question);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question, kWaitMsecs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return question.windowHandle()->isExposed(); }, kWaitMsecs));
    QApplication::processEvents();
  }

  DrivenClock clock_;
  QWidget screen_;
  QLineEdit* field_ = new QLineEdit(&screen_);
};

// Keys typed on into an input or password box raised as the clerk typed: whatever is held
// back, the field keeps only the text typed before it, and the clerk's Enter after a look takes
// that text.
TEST_F(QuestionClockTest, AKeyHeldBackIsNeverTurnedIntoAnother) {
  const struct {
    const char* name;
    bool password;
    const char* typedOn;  // at the pace, from the box's showing
    int pace;
    const char* field;  // what the field holds, and the box answers
  } rows[] = {
      {"the password ZQ (Shift held), Tab, Space at 150 ms", true, "Shift+Z, Shift+Q, Tab, Space", 150, "ZQ"},
      {"vexil, Tab, Space at 150 ms", false, "V, E, X, I, L, Tab, Space", 150, "vexil"},
      {"park, Enter, ing at 150 ms", false, "P, A, R, K, Enter, I, N, G", 150, "park"},
      {"par, Escape, k at 450 ms", false, "P, A, R, Escape, K", 450, "par"},
      {"ab, Alt+N, Space, c at 450 ms", false, "A, B, Alt+N, Space, C", 450, "ab"},
      {"a blank typed as text, a b at 65 ms", false, "A, Space, B", 65, "a b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    // The clerk's key that asks.
    const quint64 asked = clock_.now() + 10 * kClerksLookMsecs;
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, {"End", Qt::Key_End}, asked));
    QInputDialog box(&screen_);
    QtUserInterface::SetupInput(box, QStringLiteral("Enter vexil password to continue deleting book"),
                                QStringLiteral("Confirm Delete Request"), QString(),
                                row.password ? QLineEdit::Password : QLineEdit::Normal);
    quint64 at = asked + 20;
    ASSERT_NO_FATAL_FAILURE(Open(box, at));
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the field has the keyboard";
    for (const QString& name : QString::fromLatin1(row.typedOn).split(QStringLiteral(", "))) {
      at += row.pace;
      // A capital: Shift pressed by itself first, as a keyboard sends it.
      if (name.startsWith(QLatin1String("Shift+")))
        ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Shift")), at - 20));
      ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(name), at));
    }
    EXPECT_TRUE(box.isVisible()) << "a key typed on took the box";
    EXPECT_EQ(box.textValue().toStdString(), row.field) << "the field";
    EXPECT_FALSE(QuestionHearsKeys(&box));
    // The clerk looks, and presses Enter.
    clock_.To(at + kClerksLookMsecs);
    ASSERT_TRUE(QuestionHearsKeys(&box));
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Enter")), clock_.now()));
    EXPECT_FALSE(box.isVisible()) << "the clerk's Enter after a look";
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.textValue().toStdString(), row.field) << "the answer";
    clock_.To(clock_.now() + 10 * kClerksLookMsecs);
  }
}

// A question shows when it listens: its buttons are unavailable from its showing until the
// moment a key would be heard, and then available, the default button the default with the
// keyboard on it (a message box) or the keyboard still in the field (an input box); keys held
// back in the meantime are dropped, never acted on later.
TEST_F(QuestionClockTest, AQuestionShowsWhenItListens) {
  for (const bool input : {false, true}) {
    SCOPED_TRACE(input ? "input box" : "message box");
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    QMessageBox message(&screen_);
    QInputDialog asking(&screen_);
    QWidget* question = &message;
    if (input) {
      QtUserInterface::SetupInput(asking, QStringLiteral("New Allocation Group"), QStringLiteral("Group"), QString(),
                                  QLineEdit::Normal);
      question = &asking;
    } else {
      QtUserInterface::Setup(message, QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
      GuardQuestion(message);
    }
    const quint64 shown = clock_.now() + kClerksLookMsecs + 10;  // the keyboard quiet for a look
    ASSERT_NO_FATAL_FAILURE(Open(*question, shown));
    EXPECT_TRUE(ButtonsAre(*question, false)) << "the buttons were available as it showed";
    // When a key would be heard: the keyboard interval after the showing, or a look after a
    // letter typed into the field.
    quint64 listens = shown + kInterval;
    if (input) {
      ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("h")), shown + 100));
      EXPECT_EQ(asking.textValue(), QStringLiteral("h")) << "the field takes typing while the buttons wait";
      EXPECT_TRUE(ButtonsAre(*question, false));
      listens = shown + 100 + kClerksLookMsecs;
    }
    clock_.To(listens - 1);
    EXPECT_TRUE(ButtonsAre(*question, false)) << "the buttons were available before a key would be heard";
    EXPECT_FALSE(QuestionHearsKeys(question));
    clock_.To(listens);
    EXPECT_TRUE(ButtonsAre(*question, true)) << "the buttons were unavailable when a key would be heard";
    EXPECT_TRUE(QuestionHearsKeys(question));
    QPushButton* defaultButton = nullptr;
    for (QAbstractButton* button : Buttons(*question))
      if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault()) defaultButton = push;
    ASSERT_NE(defaultButton, nullptr) << "the default button is no longer the default";
    if (input) {
      EXPECT_EQ(QApplication::focusWidget(), asking.findChild<QLineEdit*>()) << "the keyboard left the field";
      EXPECT_EQ(asking.textValue(), QStringLiteral("h")) << "a key held back acted later";
    } else {
      EXPECT_EQ(defaultButton, message.button(QMessageBox::Yes));
      EXPECT_EQ(QApplication::focusWidget(), defaultButton) << "the keyboard is not on the default button";
    }
    // A key typed on before that moment that the program hears late holds the question back
    // again, and its buttons show it.
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Ctrl+N")), listens - 5));
    EXPECT_TRUE(ButtonsAre(*question, false)) << "a late key typed on";
    clock_.To(listens - 5 + kClerksLookMsecs);
    EXPECT_TRUE(ButtonsAre(*question, true));
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Enter")), clock_.now()));
    EXPECT_FALSE(question->isVisible()) << "the clerk's Enter";
    if (input) {
      EXPECT_EQ(asking.result(), QDialog::Accepted);
      EXPECT_EQ(asking.textValue(), QStringLiteral("h"));
    } else {
      EXPECT_EQ(message.clickedButton(), message.button(QMessageBox::Yes));
    }
    clock_.To(clock_.now() + 10 * kClerksLookMsecs);
  }
}

// A question raised by a key (Ctrl+N asking "Save changes?"): keys typed on never answer it,
// whatever the pace up to 700 ms a key, for two looks of it in sight; but a key pressed once
// its buttons have shown unavailable that long starts no new look, so a clerk pressing N again
// and again is heard within a look of the last key that did. The keys are stamped as the
// display would; the question showed 10 ms after the clerk's key.
TEST_F(QuestionClockTest, KeysOnAQuestionThatDoesNotListenYet) {
  const struct {
    const char* name;
    std::vector<int> at;  // milliseconds after the clerk's key, each key an N
    size_t heard;         // the first N the question hears (at.size(): none)
  } rows[] = {
      {"N at 0.5 s, then every 0.6 s: the fifth is heard", {500, 1100, 1700, 2300, 2900}, 4},
      {"N typed on at 700 ms: three held back", {700, 1400, 2100}, 3},
      {"N typed on at 65 ms for 2.5 s: all held back", {}, 0},
      {"N typed on at 450 ms for 1.8 s, then after a look", {450, 900, 1350, 1800, 2800}, 4},
      {"N held back at 0.3 s, the clerk's N 1.3 s later", {300, 1300}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<int> at = row.at;
    size_t heard = row.heard;
    if (at.empty()) {
      for (int t = 65; t <= 2500; t += 65) at.push_back(t);
      heard = at.size();
    }
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    const quint64 key = clock_.now() + 10 * kClerksLookMsecs;
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Ctrl+N")), key));
    QMessageBox box(&screen_);
    QtUserInterface::Setup(box, QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
    GuardQuestion(box);
    ASSERT_NO_FATAL_FAILURE(Open(box, key + 10));
    for (size_t i = 0; i < at.size(); ++i) {
      SCOPED_TRACE("N at " + std::to_string(at[i]) + " ms");
      EXPECT_TRUE(ButtonsAre(box, false)) << "the buttons were available before the N";
      ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("N")), key + static_cast<quint64>(at[i])));
      if (i < heard) {
        ASSERT_TRUE(box.isVisible()) << "a key typed on answered";
      } else {
        // A button's letter clicks it as a click looks, on a short timer of its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, kWaitMsecs)) << "the clerk's N was held back";
        EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
        break;
      }
    }
    if (box.isVisible()) {
      // Never later than a look after the last key pressed within two looks of the showing.
      clock_.To(key + 10 + kClerksSightMsecs + kClerksLookMsecs);
      EXPECT_TRUE(ButtonsAre(box, true)) << "the question still does not listen";
      EXPECT_TRUE(QuestionHearsKeys(&box));
      box.reject();
    }
  }
}

}  // namespace
}  // namespace tw::test
