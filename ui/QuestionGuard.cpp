// The one rule for questions: keys pressed before the clerk could see a question never answer
// it, and a question that came while the clerk was typing waits for the clerk to stop.
#include "ui/QuestionGuard.h"

#include <algorithm>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include "ui/KeyKind.h"

namespace tw {
namespace {

uint64_t& SwallowedCount() {
  static uint64_t count = 0;
  return count;
}

qint64 Interval() { return QApplication::keyboardInputInterval(); }

bool IsKey(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
         type == QEvent::Shortcut;
}

// When the display pressed the key, in its own milliseconds; 0 when unknown (a key that a
// program sent, a shortcut).
quint64 Stamp(const QEvent* event) {
  if (event->type() == QEvent::Shortcut) return 0;
  return static_cast<const QInputEvent*>(event)->timestamp();
}

// One key pressed: when it came here, and when the display pressed it.
struct KeyMoment {
  QElapsedTimer came;
  quint64 stamp = 0;

  bool valid() const { return came.isValid(); }
  void Note(const QEvent* event) {
    came.start();
    stamp = Stamp(event);
  }
  // Milliseconds from this key to `event`, a key that comes now: by the display's own times when
  // both have them, else by when they came here.
  qint64 To(const QEvent* event) const {
    const quint64 now = Stamp(event);
    if (now && stamp && now >= stamp) return static_cast<qint64>(now - stamp);
    return came.elapsed();
  }
};

// The clerk's last key anywhere in the program: a question that appears within a look of it
// appeared while the clerk was typing. Keys the program sends itself (plain key events sent to
// a widget) are not the clerk's; a shortcut override or shortcut only ever comes of a real key.
KeyMoment& LastClerksKey() {
  static KeyMoment last;
  return last;
}

bool IsClerksPress(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: return event->spontaneous();
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: return true;
    default: return false;
  }
}

// Whether `event` is a modifier pressed or let go on its own (KeyKind.h): no key of a stream,
// not the clerk's last key, and nothing the rule holds back (it types and answers nothing).
bool IsBareModifier(const QEvent* event) {
  if (event->type() == QEvent::Shortcut) return false;
  return KindOfKey(*static_cast<const QKeyEvent*>(event)) == KeyKind::Modifier;
}

// What kind of field has the keyboard in a question's window: one that takes text (a line box,
// a spin or date box, an editable drop-down, a multi-line box), one that takes typed letters
// to search or choose (a list, a table, the calendar's days, a drop-down that takes no text of
// its own), or none (a button, a check box; or a field that is off or read-only).
enum class Field { None, Text, Search };

Field FieldOf(const QWidget* focus) {
  if (!focus || !focus->isVisible() || !focus->isEnabled()) return Field::None;
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return line->isReadOnly() ? Field::None : Field::Text;
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus))
    return spin->isReadOnly() ? Field::None : Field::Text;
  if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable() ? Field::Text : Field::Search;
  if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return text->isReadOnly() ? Field::None : Field::Text;
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
    return plain->isReadOnly() ? Field::None : Field::Text;
  if (qobject_cast<const QAbstractItemView*>(focus)) return Field::Search;
  return Field::None;
}

// Whether `event`, a key that comes to `question`'s own window, is one the field with the
// keyboard takes as typing or editing (KeyKind.h reads the key): in a text field every character
// a keyboard layout types (AltGr's included), the dead and compose keys that build one,
// Backspace, Delete, the keys that move in the text (and a spin box's steps), and the standard
// editing keys; in a list, the calendar or a drop-down, the characters that search it, but not a
// blank (which ticks a list's row or opens a drop-down). Never a key that answers or leaves the
// field (Enter, Escape, Tab, Alt with a letter).
bool TakenByField(const QWidget* question, const QEvent* event) {
  if (event->type() == QEvent::Shortcut) return false;
  const Field field = FieldOf(question->focusWidget());
  if (field == Field::None) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const KeyKind kind = KindOfKey(*key);
  if (field == Field::Search) return kind == KeyKind::Character && key->text() != QStringLiteral(" ");
  if (kind == KeyKind::Character || kind == KeyKind::Composing) return true;
  const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: return (held & ~Qt::ControlModifier) == Qt::NoModifier;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return held == Qt::NoModifier && qobject_cast<const QAbstractSpinBox*>(question->focusWidget());
    default: break;
  }
  for (const QKeySequence::StandardKey editing : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
                                                  QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll})
    if (key->matches(editing)) return true;
  return false;
}

// The state of one guarded question; a child of it, so it ends with it.
class Guard : public QObject {
 public:
  explicit Guard(QWidget& question) : QObject(&question), question_(&question) {
    // A question that appears while the clerk is typing: the clerk's keys go on into it.
    const KeyMoment& last = LastClerksKey();
    if (last.valid() && last.came.elapsed() < kClerksLookMsecs) stream_ = last;
  }

  QWidget* question() const { return question_; }

  // Whether the clerk can see the question now: shown, on the screen and holding the keyboard.
  // The first moment it is so starts the interval.
  bool Seen() {
    if (seen_.isValid()) return true;
    if (!question_ || !question_->isVisible()) return false;
    const QWindow* handle = question_->windowHandle();
    if (!handle || !handle->isExposed()) return false;
    if (QApplication::activeWindow() != question_) return false;
    seen_.start();
    return true;
  }

  // Whether a key that comes now would reach the question as the clerk's answer.
  bool HearsNow() {
    if (open_) return true;
    if (!Seen() || seen_.elapsed() < Interval()) return false;
    return !stream_.valid() || stream_.came.elapsed() >= kClerksLookMsecs;
  }

  // Decides a key that comes now, to the question (`inQuestion`) or to any window while it is
  // open above them: answers true to swallow it.
  bool Swallows(const QEvent* event, bool inQuestion) {
    if (open_) return false;
    // A release belongs to a press: one pressed before the question opened to the clerk does
    // nothing, and a release never answers a question by itself.
    if (event->type() == QEvent::KeyRelease) return true;
    const bool early = !Seen() || seen_.elapsed() < Interval();
    if (!early && (!stream_.valid() || stream_.To(event) >= kClerksLookMsecs)) {
      // The clerk's first key after a look: from here on the question hears every key.
      open_ = true;
      return false;
    }
    stream_.Note(event);
    return !(inQuestion && TakenByField(question_, event));
  }

 private:
  QPointer<QWidget> question_;
  QElapsedTimer seen_;
  KeyMoment stream_;  // the last key typed on, while a stream goes on
  bool open_ = false;
};

std::vector<QPointer<Guard>>& Guards() {
  static std::vector<QPointer<Guard>> guards;
  return guards;
}

Guard* GuardOf(const QWidget* question) {
  if (!question) return nullptr;
  auto& guards = Guards();
  guards.erase(std::remove_if(guards.begin(), guards.end(), [](const QPointer<Guard>& g) { return !g || !g->question(); }),
               guards.end());
  for (const QPointer<Guard>& g : guards)
    if (g->question() == question) return g;
  return nullptr;
}

// The guarded question that `receiver` belongs to: a widget in it, or its window on the display.
Guard* GuardOfReceiver(QObject* receiver) {
  if (Guards().empty() || !receiver) return nullptr;
  if (receiver->isWidgetType()) return GuardOf(static_cast<QWidget*>(receiver)->window());
  if (auto* window = qobject_cast<QWindow*>(receiver)) {
    for (const QPointer<Guard>& g : Guards())
      if (g && g->question() && g->question()->windowHandle() == window) return g;
  }
  return nullptr;
}

// The guarded question open above every other window of the program, if any.
Guard* OpenAbove() {
  if (Guards().empty()) return nullptr;
  if (Guard* modal = GuardOf(QApplication::activeModalWidget())) return modal;
  return nullptr;
}

}  // namespace

void GuardQuestion(QWidget& question) {
  if (GuardOf(&question)) return;
  Guards().emplace_back(new Guard(question));
}

void GuardQuestionAsItShows(QWidget& window) {
  delete GuardOf(&window);
  Guards().emplace_back(new Guard(window));
}

bool IsGuardedQuestion(const QWidget* question) { return GuardOf(question) != nullptr; }

bool QuestionHearsKeys(const QWidget* question) {
  Guard* guard = GuardOf(question);
  return !guard || guard->HearsNow();
}

bool QuestionHearsKeys() {
  if (Guard* modal = OpenAbove()) return modal->HearsNow();
  // A question shown without blocking the program's windows matters only while it has the
  // keyboard.
  if (Guard* active = GuardOf(QApplication::activeWindow())) return active->HearsNow();
  return true;
}

uint64_t KeysSwallowedByQuestions() { return SwallowedCount(); }

bool SwallowedByQuestionRule(QObject* receiver, QEvent* event) {
  if (!IsKey(event->type()) || IsBareModifier(event)) return false;
  if (IsClerksPress(event)) LastClerksKey().Note(event);
  if (Guards().empty()) return false;
  Guard* guard = GuardOfReceiver(receiver);
  const bool inQuestion = guard != nullptr;
  // While a question that the clerk cannot have read yet is open above the program's windows,
  // a key meant for them does nothing either.
  if (!guard) guard = OpenAbove();
  if (!guard || !guard->Swallows(event, inQuestion)) return false;
  ++SwallowedCount();
  // Accepted: a shortcut override so taken keeps the key from any shortcut, and a key from
  // being passed on to a parent.
  event->accept();
  return true;
}

void NoteQuestionShown(QObject* receiver, const QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::WindowActivate:
    case QEvent::ActivationChange:
    case QEvent::FocusIn:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
      break;
    default:
      return;
  }
  if (Guard* guard = GuardOfReceiver(receiver)) guard->Seen();
}

}  // namespace tw
