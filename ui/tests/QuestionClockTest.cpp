// The rule for questions on the key clock that the test drives: keys stamped as the display
// stamps them and a question's showing on the same clock, so what the rule makes of them never
// depends on the machine's speed. A held-back key is never turned into another (Tab then Space
// types no blank), a question shows by its buttons whether it listens, no stream typed on
// answers it however long it runs, a key held down is one press, and a clerk who presses on
// seeing it does not listen yet is heard at the first key after a look.
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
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

// Whether `button` looks dimmed: drawn through an effect that fades it.
bool IsDimmed(QWidget& button) {
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(button.graphicsEffect());
  return dim && dim->isEnabled() && dim->opacity() < 0.5;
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
      {"the password ZQ (Shift held), Tab, Space at 700 ms", true, "Shift+Z, Shift+Q, Tab, Space", 700, "ZQ"},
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
// whatever the pace up to 700 ms a key and however long the stream runs, however long the
// question has been in sight: every key held back starts the look again, so a clerk who presses
// again and again on seeing it does not listen is heard at the first key after a look. The keys
// are stamped as the display would; the question showed 10 ms after the clerk's key.
TEST_F(QuestionClockTest, NoStreamTypedOnAnswersAQuestionHoweverLong) {
  const struct {
    const char* name;
    const char* typedOn;  // each key of the stream
    int first;            // milliseconds after the clerk's key
    int pace;
    int count;
  } rows[] = {
      {"N at 0.5 s, then every 0.6 s, five times", "N", 500, 600, 5},
      {"Enter nine times at 700 ms", "Enter", 700, 700, 9},
      {"N thirty times at 450 ms", "N", 450, 450, 30},
      {"Enter at 65 ms for 2.5 s", "Enter", 65, 65, 38},
      {"N held back at 0.3 s", "N", 300, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    const quint64 key = clock_.now() + 10 * kClerksLookMsecs;
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Ctrl+N")), key));
    QMessageBox box(&screen_);
    QtUserInterface::Setup(box, QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
    GuardQuestion(box);
    ASSERT_NO_FATAL_FAILURE(Open(box, key + 10));
    quint64 last = key + static_cast<quint64>(row.first);
    for (int i = 0; i < row.count; ++i, last += static_cast<quint64>(row.pace)) {
      SCOPED_TRACE("key " + std::to_string(i + 1));
      EXPECT_TRUE(ButtonsAre(box, false)) << "the buttons were available within a look of the last key";
      ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QString::fromLatin1(row.typedOn)), last));
      ASSERT_TRUE(box.isVisible()) << "a key typed on answered";
      ASSERT_EQ(box.clickedButton(), nullptr);
    }
    last -= static_cast<quint64>(row.pace);
    // The clerk looks: the question listens a look after the stream's last key, not before.
    clock_.To(last + kClerksLookMsecs - 1);
    EXPECT_TRUE(ButtonsAre(box, false)) << "the buttons were available within a look of the last key";
    EXPECT_FALSE(QuestionHearsKeys(&box));
    clock_.To(last + kClerksLookMsecs);
    EXPECT_TRUE(ButtonsAre(box, true)) << "the question does not listen a look after the last key";
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("N")), clock_.now()));
    // A button's letter clicks it as a click looks, on a short timer of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, kWaitMsecs)) << "the clerk's N after a look";
    EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
  }
}

// Presses `k` on what has the keyboard as the keyboard repeats a key held down: the repeat's
// release and press, both marked repeated and stamped at `at`.
void RepeatAt(DrivenClock& clock, const Key& k, quint64 at) {
  clock.To(at);
  for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard";
    QKeyEvent key(type, k.key, k.modifiers, TextOf(k), true);
    key.setTimestamp(at);
    QSpontaneKeyEvent::setSpontaneous(&key);
    QApplication::sendEvent(target, &key);
  }
}

// The final release of a key held down.
void ReleaseAt(DrivenClock& clock, const Key& k, quint64 at) {
  clock.To(at);
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, TextOf(k));
  release.setTimestamp(at);
  QSpontaneKeyEvent::setSpontaneous(&release);
  QApplication::sendEvent(target, &release);
}

// A key held down is one press: its repeats, 40 ms apart for seconds, never answer a question,
// never type into the field of a box opened after the key was pressed and never end a look (the
// question listens a look after the last repeat); a letter the clerk holds in the box's own
// field, pressed there, types on as the clerk's.
TEST_F(QuestionClockTest, AKeyHeldDownIsOnePress) {
  const struct {
    const char* name;
    bool input;        // an input box asks, else "Save changes?"
    const char* held;  // the key held
    int pressedAt;     // milliseconds after the box showed (negative: on the screen before)
    const char* field; // what the box's field holds after the repeats
  } rows[] = {
      {"Enter pressed as Save changes? showed, held 7 s", false, "Enter", 100, ""},
      {"a letter held on the screen as an input box opened", true, "a", -300, ""},
      {"Escape held on the screen as an input box opened", true, "Escape", -300, ""},
      {"a letter pressed in the box's field and held", true, "a", 100, "aaaaaa"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    field_->clear();
    const Key held = Written(QString::fromLatin1(row.held));
    const quint64 shown = clock_.now() + 10 * kClerksLookMsecs;
    QMessageBox message(&screen_);
    QInputDialog asking(&screen_);
    QWidget* question = &asking;
    if (row.input) {
      QtUserInterface::SetupInput(asking, QStringLiteral("New Allocation Group"), QStringLiteral("Group"), QString(),
                                  QLineEdit::Normal);
    } else {
      QtUserInterface::Setup(message, QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
      GuardQuestion(message);
      question = &message;
    }
    const quint64 pressed = shown + static_cast<quint64>(row.pressedAt);
    if (row.pressedAt < 0) {
      // Pressed on the screen, which takes it; the box opens while the key is down.
      clock_.To(pressed);
      QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, TextOf(held));
      press.setTimestamp(pressed);
      QSpontaneKeyEvent::setSpontaneous(&press);
      QApplication::sendEvent(field_, &press);
    }
    ASSERT_NO_FATAL_FAILURE(Open(*question, shown));
    if (row.pressedAt >= 0) {
      clock_.To(pressed);
      QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, TextOf(held));
      press.setTimestamp(pressed);
      QSpontaneKeyEvent::setSpontaneous(&press);
      QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : question, &press);
    }
    // The keyboard repeats the key after half a second, every 40 ms, for as long as it is down:
    // seven seconds for a question, a few repeats for a letter in the box.
    const quint64 lastRepeat = pressed + 500 + 40 * (row.input && row.pressedAt >= 0 ? 4 : 163);
    for (quint64 at = pressed + 500; at <= lastRepeat; at += 40) {
      ASSERT_NO_FATAL_FAILURE(RepeatAt(clock_, held, at));
      ASSERT_TRUE(question->isVisible()) << "a repeat answered, at " << at - pressed << " ms";
    }
    ASSERT_NO_FATAL_FAILURE(ReleaseAt(clock_, held, lastRepeat + 20));
    EXPECT_TRUE(question->isVisible()) << "the held key answered";
    EXPECT_EQ(field_->text().toStdString(), row.pressedAt < 0 && QString::fromLatin1(row.held) == "a" ? "a" : "");
    if (row.input) {
      EXPECT_EQ(asking.textValue().toStdString(), row.field) << "the box's field";
    } else {
      EXPECT_EQ(message.clickedButton(), nullptr);
    }
    // The repeats ended no look: the question listens a look after the last of them.
    clock_.To(lastRepeat + kClerksLookMsecs - 1);
    EXPECT_FALSE(QuestionHearsKeys(question)) << "a repeat ended the look";
    EXPECT_TRUE(ButtonsAre(*question, false));
    clock_.To(lastRepeat + kClerksLookMsecs);
    EXPECT_TRUE(QuestionHearsKeys(question));
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Escape")), clock_.now()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !question->isVisible(); }, kWaitMsecs)) << "the clerk's Escape";
    clock_.To(clock_.now() + 10 * kClerksLookMsecs);
  }
}

// A window that opens over the work (the payment wizard, a run dialog, report parameters: a
// dialog with a field and a default button) is under the same rule: a stream of any length
// typed on at 450 or 700 ms a key never presses its button, and the window shows that it holds
// keys back by its buttons, dimmed, the focus where it put it and the buttons still there for
// the mouse; a look after the stream the buttons show undimmed and the clerk's Enter continues.
// A progress box's Cancel is never dimmed.
TEST_F(QuestionClockTest, AWindowOverTheWorkShowsItHoldsKeysAndNoStreamWalksIt) {
  const struct {
    const char* name;
    int pace;
    int count;
  } rows[] = {
      {"Enter thirty times at 450 ms", 450, 30},
      {"Enter nine times at 700 ms", 700, 9},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    QDialog wizard(&screen_);
    auto* layout = new QVBoxLayout(&wizard);
    auto* tender = new QLineEdit(&wizard);
    layout->addWidget(tender);
    auto* next = new QPushButton(QStringLiteral("&Continue"), &wizard);
    next->setDefault(true);
    layout->addWidget(next);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &wizard);
    layout->addWidget(cancel);
    int continued = 0;
    QObject::connect(next, &QPushButton::clicked, &wizard, [&] { ++continued; });
    const quint64 key = clock_.now() + 10 * kClerksLookMsecs;
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Ctrl+N")), key));
    ASSERT_NO_FATAL_FAILURE(Open(wizard, key + 10));
    ASSERT_TRUE(IsGuardedQuestion(&wizard));
    ASSERT_EQ(QApplication::focusWidget(), tender);
    quint64 at = key;
    for (int i = 0; i < row.count; ++i) {
      SCOPED_TRACE("Enter " + std::to_string(i + 1));
      at += static_cast<quint64>(row.pace);
      ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Enter")), at));
      ASSERT_EQ(continued, 0) << "an Enter typed on walked the window";
      EXPECT_TRUE(IsDimmed(*next) && IsDimmed(*cancel)) << "the window does not show it holds keys back";
      EXPECT_TRUE(next->isEnabled() && cancel->isEnabled()) << "the buttons left the mouse";
      EXPECT_EQ(QApplication::focusWidget(), tender) << "the focus left the field";
    }
    clock_.To(at + kClerksLookMsecs);
    EXPECT_FALSE(IsDimmed(*next) || IsDimmed(*cancel)) << "the buttons stay dimmed a look after the stream";
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Enter")), clock_.now()));
    EXPECT_EQ(continued, 1) << "the clerk's Enter after a look";
    clock_.To(clock_.now() + 10 * kClerksLookMsecs);
  }

  // A progress box: a report, the one button Cancel, which stays at hand.
  ASSERT_NO_FATAL_FAILURE(BackToScreen());
  QDialog progress(&screen_);
  auto* layout = new QVBoxLayout(&progress);
  layout->addWidget(new QLabel(QStringLiteral("Formatting page 1"), &progress));
  auto* stop = new QPushButton(QStringLiteral("&Cancel..."), &progress);
  layout->addWidget(stop);
  ASSERT_NO_FATAL_FAILURE(Open(progress, clock_.now() + 10));
  EXPECT_FALSE(QuestionHearsKeys(&progress));
  EXPECT_FALSE(IsDimmed(*stop)) << "the progress box's Cancel was dimmed";
  EXPECT_TRUE(stop->isEnabled());
  progress.reject();
}

// A wizard over the work: three pages, each with a field, shown one in place of another (as
// panels directly in the window, or as a stacked widget's pages), and a Continue (the default
// button) that turns to the next page and on the last page posts.
class Wizard : public QDialog {
 public:
  enum class Pages { Panels, Stacked };

  Wizard(QWidget* parent, Pages kind) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    QStackedWidget* stack = kind == Pages::Stacked ? new QStackedWidget(this) : nullptr;
    if (stack) layout->addWidget(stack);
    for (int i = 0; i < 3; ++i) {
      auto* page = new QWidget;
      auto* inner = new QVBoxLayout(page);
      fields_.push_back(new QLineEdit(page));
      inner->addWidget(fields_.back());
      pages_.push_back(page);
      if (stack) {
        stack->addWidget(page);
      } else {
        layout->addWidget(page);
        page->setVisible(i == 0);
      }
    }
    stack_ = stack;
    next = new QPushButton(QStringLiteral("&Continue"), this);
    next->setDefault(true);
    layout->addWidget(next);
    QObject::connect(next, &QPushButton::clicked, this, [this] {
      if (page_ == 2) {
        ++posted;
        return;
      }
      Turn(page_ + 1);
    });
    fields_.front()->setFocus();
  }

  int page() const { return page_; }
  int posted = 0;
  QPushButton* next = nullptr;

 private:
  void Turn(int to) {
    page_ = to;
    if (stack_) {
      stack_->setCurrentIndex(to);
    } else {
      for (int i = 0; i < 3; ++i) pages_[i]->setVisible(i == to);
    }
    fields_[to]->setFocus();
  }

  std::vector<QWidget*> pages_;
  std::vector<QLineEdit*> fields_;
  QStackedWidget* stack_ = nullptr;
  int page_ = 0;
};

// Each page of a window that the clerk has not seen is a new showing: after one look at the
// wizard's first page, Enters typed on at any pace from 150 to 700 ms a key, for as long as they
// run, or Enter held down, turn to the second page and no further, and never post; the second
// page shows it holds keys back by its buttons, dimmed. The clerk who looks at each page walks
// it at once, and posts from the last.
TEST_F(QuestionClockTest, EveryPageIsANewShowing) {
  const struct {
    const char* name;
    Wizard::Pages kind;
    int pace;
    int count;
    bool held;  // Enter pressed once and held: its repeats, `pace` apart
  } rows[] = {
      {"panels, Enter forty times at 150 ms", Wizard::Pages::Panels, 150, 40, false},
      {"panels, Enter forty times at 450 ms", Wizard::Pages::Panels, 450, 40, false},
      {"panels, Enter thirty times at 700 ms", Wizard::Pages::Panels, 700, 30, false},
      {"panels, Enter held 6 s", Wizard::Pages::Panels, 40, 150, true},
      {"stacked pages, Enter forty times at 450 ms", Wizard::Pages::Stacked, 450, 40, false},
      {"stacked pages, Enter thirty times at 700 ms", Wizard::Pages::Stacked, 700, 30, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(BackToScreen());
    Wizard wizard(&screen_, row.kind);
    const quint64 key = clock_.now() + 10 * kClerksLookMsecs;
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Ctrl+N")), key));
    ASSERT_NO_FATAL_FAILURE(Open(wizard, key + 10));
    // The clerk looks at the first page.
    clock_.To(key + 10 + 2 * kClerksLookMsecs);
    ASSERT_TRUE(QuestionHearsKeys(&wizard));
    ASSERT_FALSE(IsDimmed(*wizard.next));
    quint64 at = clock_.now();
    const Key enter = Written(QStringLiteral("Enter"));
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, enter, at));
    ASSERT_EQ(wizard.page(), 1) << "the clerk's Enter after a look";
    for (int i = 1; i < row.count; ++i) {
      SCOPED_TRACE("key " + std::to_string(i + 1));
      at += static_cast<quint64>(row.pace);
      if (row.held) {
        ASSERT_NO_FATAL_FAILURE(RepeatAt(clock_, enter, at));
      } else {
        ASSERT_NO_FATAL_FAILURE(PressAt(clock_, enter, at));
      }
      ASSERT_EQ(wizard.page(), 1) << "a key typed on walked a page the clerk had not seen";
      ASSERT_EQ(wizard.posted, 0);
      EXPECT_TRUE(IsDimmed(*wizard.next)) << "the page does not show it holds keys back";
    }
    if (row.held) {
      ASSERT_NO_FATAL_FAILURE(ReleaseAt(clock_, enter, at + 20));
    }
    // The clerk looks at each page, and walks it at once.
    clock_.To(at + kClerksLookMsecs);
    EXPECT_FALSE(IsDimmed(*wizard.next));
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, enter, clock_.now()));
    EXPECT_EQ(wizard.page(), 2);
    EXPECT_TRUE(IsDimmed(*wizard.next)) << "the last page was taken as seen";
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, enter, clock_.now() + 300));
    EXPECT_EQ(wizard.posted, 0) << "an Enter within a look of the page's showing posted";
    clock_.To(clock_.now() + kClerksLookMsecs);
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, enter, clock_.now()));
    EXPECT_EQ(wizard.posted, 1) << "the clerk's Enter on the last page after a look";
    wizard.reject();
    clock_.To(clock_.now() + 10 * kClerksLookMsecs);
  }
}

// A dialog of two fields (report parameters: two dates, each ended by Enter), typed on at 450
// ms a key as it opens: the Enter after the first date is held back, and so is the rest of the
// stream, so the second date never runs into the first's field; a held-back key is never
// turned into another.
TEST_F(QuestionClockTest, TheNextFieldsKeysNeverRunIntoThisOne) {
  ASSERT_NO_FATAL_FAILURE(BackToScreen());
  QDialog parms(&screen_);
  auto* layout = new QVBoxLayout(&parms);
  auto* from = new QLineEdit(&parms);
  auto* to = new QLineEdit(&parms);
  layout->addWidget(from);
  layout->addWidget(to);
  auto* print = new QPushButton(QStringLiteral("&Print"), &parms);
  print->setDefault(true);
  layout->addWidget(print);
  QObject::connect(print, &QPushButton::clicked, &parms, &QDialog::accept);
  const quint64 key = clock_.now() + 10 * kClerksLookMsecs;
  ASSERT_NO_FATAL_FAILURE(PressAt(clock_, Written(QStringLiteral("Ctrl+N")), key));
  ASSERT_NO_FATAL_FAILURE(Open(parms, key + 10));
  from->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == from; }, kWaitMsecs));
  quint64 at = key;
  for (const QString& name : QStringLiteral("1 2 / 0 1 / 2 0 2 6 Enter 1 2 / 1 5 / 2 0 2 6 Enter").split(u' ')) {
    at += 450;
    const Key k = name == QLatin1String("/") ? Key{"slash", Qt::Key_Slash} : Written(name);
    ASSERT_NO_FATAL_FAILURE(PressAt(clock_, k, at));
  }
  EXPECT_TRUE(parms.isVisible()) << "an Enter typed on printed";
  EXPECT_EQ(from->text().toStdString(), "12/01/2026") << "the first date's field";
  EXPECT_EQ(to->text().toStdString(), "") << "the second date's field";
  parms.reject();
  clock_.To(clock_.now() + 10 * kClerksLookMsecs);
}

}  // namespace
}  // namespace tw::test
