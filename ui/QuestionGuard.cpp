// The one rule for questions: keys pressed before the clerk could see a question never answer
// it, and a question that came while the clerk was typing waits for the clerk to stop.
#include "ui/QuestionGuard.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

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

// Milliseconds from `earlier` to `later` on the display's clock, which on X is 32 bits and
// wraps: every span the rule measures is short.
qint64 Between(quint64 earlier, quint64 later) {
  return static_cast<int32_t>(static_cast<uint32_t>(later - earlier));
}

quint64 Later(quint64 a, quint64 b) { return Between(a, b) > 0 ? b : a; }

qint64 MonotonicMsecs() {
  QElapsedTimer now;
  now.start();
  return now.msecsSinceReference();
}

std::function<quint64()>& TestClock() {
  static std::function<quint64()> clock;
  return clock;
}

// The display's time as of a moment the program learnt it (a key's time, a request's), and the
// program's monotonic time then: the display's clock now is that, run on.
struct DisplayAnchor {
  bool valid = false;
  quint64 display = 0;
  qint64 program = 0;
};

DisplayAnchor& Anchor() {
  static DisplayAnchor anchor;
  return anchor;
}

// A time the display's clock has reached: the clock runs on from the latest such time known.
void NoteDisplayTime(quint64 display) {
  if (TestClock() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  DisplayAnchor& anchor = Anchor();
  if (anchor.valid && Between(KeyClockNow(), display) <= 0) return;
  anchor = {true, display, MonotonicMsecs()};
}

// When a key came, on the display's clock: its own time, else the key clock's now.
quint64 KeyTime(const QEvent* event) {
  if (const quint64 stamp = Stamp(event)) {
    NoteDisplayTime(stamp);
    return stamp;
  }
  return KeyClockNow();
}

// One key pressed, on the display's clock.
struct KeyMoment {
  bool valid = false;
  quint64 at = 0;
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

// Whether `event` is a key the keyboard repeats because the clerk holds it down: no press of its
// own (a held key is one press).
bool IsRepeat(const QEvent* event) {
  if (event->type() == QEvent::Shortcut) return false;
  return IsRepeatedKey(*static_cast<const QKeyEvent*>(event));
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

// Whether `widget` is a field that takes typing, shown or not yet.
bool TakesText(const QWidget* widget) {
  if (!widget->isEnabled()) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  return false;
}

// How a window that is no question dims its buttons while it holds keys back.
constexpr qreal kDimmed = 0.35;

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

// On an X server, the server's time of a moment: the program changes a property of one of its
// windows, and the server tells the change with its time, in order with the keys it sends. A key
// the server pressed before that moment comes before the answer, and one after it, after.
xcb_connection_t* XDisplay() {
  if (TestClock()) return nullptr;
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t& InternedTimeAtom() {
  static xcb_atom_t atom = XCB_ATOM_NONE;
  return atom;
}

xcb_atom_t TimeAtom(xcb_connection_t* display) {
  xcb_atom_t& atom = InternedTimeAtom();
  if (atom != XCB_ATOM_NONE) return atom;
  static const char kName[] = "_TARNWICK_QUESTION_SHOWN";
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(display, xcb_intern_atom(display, false, sizeof kName - 1, kName), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  atom = reply->atom;
  std::free(reply);
  return atom;
}

// Asks the server for its time through `window`; false when it cannot be asked.
bool AskServerTime(xcb_connection_t* display, xcb_window_t window) {
  const xcb_atom_t atom = TimeAtom(display);
  if (atom == XCB_ATOM_NONE || window == XCB_NONE) return false;
  xcb_change_property(display, XCB_PROP_MODE_APPEND, window, atom, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(display);
  return true;
}

void ServerTimeCame(xcb_window_t window, quint64 time);

// Hears the server's answers (AskServerTime) as the program takes its events in order.
class ServerTimes : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->atom != XCB_ATOM_NONE && change->atom == InternedTimeAtom())
      ServerTimeCame(change->window, change->time);
    return false;
  }
};

void HearServerTimes() {
  static bool installed = false;
  if (installed || !XDisplay() || !qApp) return;
  installed = true;
  qApp->installNativeEventFilter(new ServerTimes);  // lives as long as the program
}

void EndHeldKey();

// Whether the question's keyboard is in a field that takes typing (FieldOf).
bool HasField(const QWidget* question) { return FieldOf(question->focusWidget()) != Field::None; }

// The state of one guarded question; a child of it, so it ends with it.
class Guard : public QObject {
 public:
  // `greys`: its buttons are unavailable while it does not listen (a question's); a window that
  // is only under the rule because it opened over the work has its buttons dimmed instead, still
  // there for the mouse and the focus where it was (DimsButtons).
  Guard(QWidget& question, bool greys) : QObject(&question), question_(&question), greys_(greys) {
    HearServerTimes();
    listen_.setSingleShot(true);
    connect(&listen_, &QTimer::timeout, this, [this] { Look(); });
    Look();
  }
  // A guard that ends before its question (the question shown again is guarded afresh) gives
  // back the buttons it made unavailable, for the next guard to take as they were.
  ~Guard() override {
    for (const QPointer<QAbstractButton>& button : greyed_)
      if (button) button->setEnabled(true);
    if (default_) default_->setDefault(true);
    Undim();
  }

  QWidget* question() const { return question_; }
  bool greys() const { return greys_; }

  // Whether the clerk can see the question now: shown, on the screen and holding the keyboard
  // (or, for one that never takes it, shown on the screen).
  // The first moment it is so is its showing, on the display's clock; a clerk's key within a
  // look before it was typed on into it.
  bool Seen() {
    if (seen_) return true;
    if (!question_ || !question_->isVisible()) return false;
    const QWindow* handle = question_->windowHandle();
    if (!handle || !handle->isExposed()) return false;
    // A window that never takes the keyboard (a progress box) is in sight once shown.
    if (QApplication::activeWindow() != question_ && !question_->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
      return false;
    // On an X server the showing is the server's time when the program saw it: asked once,
    // seen when the answer comes.
    if (!asked_) {
      asked_ = true;
      if (xcb_connection_t* display = XDisplay(); display && AskServerTime(display, question_->winId())) {
        window_ = question_->winId();
        return false;
      }
    }
    if (window_) return false;
    ShownAt(KeyClockNow());
    return true;
  }

  // The answer to the question's request for the server's time.
  bool Answers(xcb_window_t window) const { return window_ && window_ == window && !seen_; }
  void ShownAt(quint64 time) {
    window_ = 0;
    seen_ = true;
    shown_ = time;
    const KeyMoment& last = LastClerksKey();
    if (last.valid && Between(last.at, shown_) >= 0 && Between(last.at, shown_) < kClerksLookMsecs) TypedOn(last.at);
  }

  // The moment, on the display's clock, from which a key is the clerk's (the question seen).
  quint64 HearsFrom() const {
    const quint64 from = shown_ + Interval();
    return streaming_ ? Later(from, streamLast_ + kClerksLookMsecs) : from;
  }

  // Whether a key that comes now would reach the question as the clerk's answer.
  bool HearsNow() {
    if (open_) return true;
    const bool hears = Seen() && Between(HearsFrom(), KeyClockNow()) >= 0;
    if (hears) Listen();
    return hears;
  }

  // Decides a key that comes now, to the question (`inQuestion`) or to any window while it is
  // open above them: answers true to swallow it.
  // `ownRepeat`: the key is a repeat of a key pressed in this showing of the question.
  bool Swallows(const QEvent* event, bool inQuestion, bool ownRepeat) {
    if (IsRepeat(event)) return SwallowsRepeat(event, inQuestion && ownRepeat);
    if (open_) return false;
    // A release belongs to a press: one pressed before the question opened to the clerk does
    // nothing, and a release never answers a question by itself.
    if (event->type() == QEvent::KeyRelease) return true;
    const quint64 at = KeyTime(event);
    if (Seen() && Between(HearsFrom(), at) >= 0) {
      // The clerk's first key after a look: from here on the question hears every key.
      open_ = true;
      Listen();
      return false;
    }
    // Typed on: every key of the stream starts the look again, the field's and those held back,
    // however long the stream has run: a clerk who presses again and again on seeing that the
    // question holds keys back is heard at the first key after a look.
    const bool field = inQuestion && !fieldClosed_ && TakenByField(question_, event);
    TypedOn(at);
    if (field) return false;
    // A key that would have left the field or answered ends what the field takes of the stream;
    // a modifier pressed alone (Shift for a capital) is no such key.
    if (inQuestion && event->type() != QEvent::Shortcut && !IsBareModifier(event) && HasField(question_))
      fieldClosed_ = true;
    Look();
    return true;
  }

  // A key the keyboard repeats while the clerk holds it down: one press. It never answers,
  // presses a button or ends a look, and while the question holds keys back it is part of the
  // stream (it starts the look again); the field with the keyboard in the window where the key
  // was pressed takes its repeats meanwhile (a letter held as the question came) as long as the
  // field takes the stream. Once the question hears the clerk, where its repeats act is the
  // held key's own rule (RepeatActs), whatever the stream before held back.
  bool SwallowsRepeat(const QEvent* event, bool own) {
    if (open_) return false;
    if (event->type() == QEvent::KeyRelease) return true;
    const bool field = own && !fieldClosed_ && TakenByField(question_, event);
    TypedOn(KeyTime(event));
    if (field) return false;
    Look();
    return true;
  }

  // The keys typed for the window while the work that opened it ran are the clerk's: it hears
  // every key from now on, as after a look.
  void Open() {
    open_ = true;
    Listen();
  }

  // The window shows a page the clerk has not seen: a showing of its own, from the moment the
  // clerk could see it, with the keys typed on up to it held back.
  void PageShows() {
    if (!seen_) return;  // its showing is still to come
    EndHeldKey();
    listen_.stop();
    Undim();
    for (const QPointer<QAbstractButton>& button : greyed_)
      if (button) button->setEnabled(true);
    greyed_.clear();
    if (default_) default_->setDefault(true);
    default_.clear();
    focus_.clear();
    asked_ = false;
    window_ = 0;
    seen_ = false;
    streaming_ = false;
    open_ = false;
    fieldClosed_ = false;
    Look();
  }

  // Makes the buttons look as the question listens now, and wakes at the moment it would
  // listen.
  void Look() {
    if (HearsNow()) return;
    Grey();
    if (!seen_) return;  // Seen() looks again
    listen_.start(static_cast<int>(std::clamp<qint64>(Between(KeyClockNow(), HearsFrom()), 0, 60000)));
  }

 private:
  void TypedOn(quint64 at) {
    streamLast_ = streaming_ ? Later(streamLast_, at) : at;
    streaming_ = true;
  }

  // The answering buttons unavailable, the focus and default button noted to be given back.
  void Grey() {
    if (!greys_) {
      Dim();
      return;
    }
    if (!question_ || !greyed_.empty()) return;
    QWidget* focus = question_->focusWidget();
    if (auto* button = qobject_cast<QAbstractButton*>(focus)) focus_ = button;
    for (QAbstractButton* button : question_->findChildren<QAbstractButton*>()) {
      if (!button->isEnabled()) continue;
      if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault()) default_ = push;
      greyed_.emplace_back(button);
    }
    for (const QPointer<QAbstractButton>& button : greyed_) button->setEnabled(false);
  }

  // A window that is no question shows that it holds keys back by its buttons, dimmed: they
  // stay available to the mouse, the focus stays where the window put it, and what the window
  // itself makes of its buttons meanwhile (Begin available once a name is typed) stands. A
  // progress box's one button (its Cancel, in a window with no field) stays at
  // hand, undimmed: it stops the work the box shows.
  void Dim() {
    if (!question_ || !dimmed_.empty()) return;
    const QList<QAbstractButton*> buttons = question_->findChildren<QAbstractButton*>();
    std::vector<QAbstractButton*> shown;
    for (QAbstractButton* button : buttons)
      if (button->isVisibleTo(question_) && !button->graphicsEffect()) shown.push_back(button);
    if (shown.size() == 1 && IsProgressBox(shown.front())) return;
    for (QAbstractButton* button : shown) {
      auto* dim = new QGraphicsOpacityEffect(button);
      dim->setOpacity(kDimmed);
      button->setGraphicsEffect(dim);  // the button owns it
      dimmed_.emplace_back(button, dim);
    }
  }

  void Undim() {
    for (auto& [button, dim] : dimmed_)
      if (button && dim && button->graphicsEffect() == dim) button->setGraphicsEffect(nullptr);
    dimmed_.clear();
  }

  // Whether the window, whose one button is `button`, is a progress box: it has no field that
  // takes typing, only what it reports and its Cancel.
  bool IsProgressBox(const QAbstractButton* button) const {
    if (!button) return false;
    for (const QWidget* child : question_->findChildren<QWidget*>())
      if (child->isVisibleTo(question_) && TakesText(child)) return false;
    return true;
  }

  // The buttons available again, the default the default and the focus where it was (on a
  // box whose focus was on a button: a field keeps it).
  void Listen() {
    listen_.stop();
    Undim();
    if (greyed_.empty()) return;
    for (const QPointer<QAbstractButton>& button : greyed_)
      if (button) button->setEnabled(true);
    greyed_.clear();
    if (default_) default_->setDefault(true);
    if (question_ && !HasField(question_)) {
      if (focus_ && focus_->isEnabled()) focus_->setFocus(Qt::OtherFocusReason);
      else if (default_) default_->setFocus(Qt::OtherFocusReason);
    }
    focus_.clear();
  }

  QPointer<QWidget> question_;
  bool greys_ = true;
  bool asked_ = false;     // the server's time of its showing asked
  WId window_ = 0;         // the window the answer comes on, while it is awaited
  bool seen_ = false;
  quint64 shown_ = 0;        // when the clerk could first see it
  bool streaming_ = false;
  quint64 streamLast_ = 0;   // the last key typed on that started the look again
  bool open_ = false;
  bool fieldClosed_ = false;
  QTimer listen_;
  std::vector<QPointer<QAbstractButton>> greyed_;
  std::vector<std::pair<QPointer<QAbstractButton>, QPointer<QGraphicsOpacityEffect>>> dimmed_;
  QPointer<QAbstractButton> focus_;
  QPointer<QPushButton> default_;
};

std::vector<QPointer<Guard>>& Guards() {
  static std::vector<QPointer<Guard>> guards;
  return guards;
}

// The clerk's last key pressed (not repeated): the keyboard repeats only the key pressed last.
// Where its press went (the showing of the guarded window, and the widget), and whether a window
// has opened or closed or a page turned since: then the rest of the held key is nothing.
struct HeldKey {
  int key = 0;
  QPointer<Guard> guard;
  QPointer<QObject> target;
  bool ended = false;
};

HeldKey& LastPressed() {
  static HeldKey last;
  return last;
}

void EndHeldKey() { LastPressed().ended = true; }

// Whether `widget` takes typing: a text box, a spin or date box, an editable drop-down, a
// multi-line box (read-only or not: the keys that move in it do no harm).
bool IsTextBox(const QWidget& widget) {
  if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) return combo->isEditable();
  return qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
         qobject_cast<const QTextEdit*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget);
}

// Whether `key`, held down in `widget`, repeats there by its nature: a character, Backspace and
// Delete in a text box; an arrow in a text box, a list, a table, the calendar's days, a
// drop-down, a scroll bar, a menu, anything that scrolls, or a window that takes the keys itself,
// no control of it having the keyboard (the preview's page) (with Shift or Ctrl too); Page Up and
// Page Down in a list, the calendar, a spin box or a multi-line box. Every other key is one press
// whatever it is held over: Enter, Escape, Tab, Space anywhere but a text box, Home and End, a
// function key, a page turn, an access key or a shortcut.
bool RepeatsByNature(const QWidget& widget, const QKeyEvent& key) {
  const KeyKind kind = KindOfKey(key);
  if (kind == KeyKind::Character) return IsTextBox(widget);
  if (kind != KeyKind::Command) return false;
  const Qt::KeyboardModifiers held = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (held & ~Qt::ControlModifier) return false;
  switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return IsTextBox(widget);
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return IsTextBox(widget) || qobject_cast<const QComboBox*>(&widget) ||
             qobject_cast<const QAbstractScrollArea*>(&widget) || qobject_cast<const QAbstractSlider*>(&widget) ||
             qobject_cast<const QMenu*>(&widget) ||
             (widget.isWindow() && (!widget.focusWidget() || widget.focusWidget() == &widget));
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return qobject_cast<const QAbstractItemView*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
             qobject_cast<const QTextEdit*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget);
    default: return false;
  }
}

// Whether `event`, a repeat of the key `code` that comes to `receiver`, is the held key's own:
// its press went there (to that widget, or to the window that hands it on to the widget), and
// no window has opened or closed and no page turned since.
bool OwnRepeat(const QObject* receiver, int code) {
  const HeldKey& held = LastPressed();
  if (held.ended || held.key != code || !held.target || !receiver) return false;
  if (const auto* window = qobject_cast<const QWindow*>(receiver)) {
    const auto* target = qobject_cast<const QWidget*>(held.target.data());
    return target && target->window()->windowHandle() == window;
  }
  return receiver == held.target.data();
}

// Whether a repeat (or its shortcut override) that comes to `receiver` acts: it is the held
// key's own, and repeating is the key's nature where it comes (a window that hands it on to its
// widget leaves that to the widget).
bool RepeatActs(QObject* receiver, const QEvent* event, int code) {
  if (!OwnRepeat(receiver, code)) return false;
  if (!receiver->isWidgetType()) return true;
  return RepeatsByNature(*static_cast<const QWidget*>(receiver), *static_cast<const QKeyEvent*>(event));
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
  Guards().emplace_back(new Guard(question, true));
}

namespace {
const char kOneQuestion[] = "twOneQuestionAcrossShowings";
}

void OneQuestionAcrossShowings(QWidget& window) { window.setProperty(kOneQuestion, true); }

void PageShown(QWidget& window) {
  if (window.property(kOneQuestion).toBool()) return;
  if (Guard* guard = GuardOf(&window)) guard->PageShows();
}

namespace {
// Whether `widget`, shown now, is a page of its window: one of a stacked widget's pages, or a
// panel directly in the window that takes no keys itself and holds a control that does.
bool IsPage(const QWidget& widget) {
  const QWidget* parent = widget.parentWidget();
  if (!parent || widget.isWindow()) return false;
  if (qobject_cast<const QStackedWidget*>(parent)) return true;
  if (parent != widget.window() || widget.focusPolicy() != Qt::NoFocus) return false;
  const QList<QWidget*> children = widget.findChildren<QWidget*>();
  return std::any_of(children.begin(), children.end(), [&](const QWidget* child) {
    return (child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(&widget);
  });
}
}  // namespace

void GuardQuestionAsItShows(QWidget& window) {
  Guard* before = GuardOf(&window);
  // A window the program shows again only to draw it anew is the question the clerk is in.
  if (before && window.property(kOneQuestion).toBool()) return;
  const bool question = before && before->greys();
  delete before;
  Guards().emplace_back(new Guard(window, question));
}

void HearsTheClerkNow(QWidget& window) {
  if (Guard* guard = GuardOf(&window)) guard->Open();
}

bool IsGuardedQuestion(const QWidget* question) { return GuardOf(question) != nullptr; }

bool IsAsking(const QWidget* window) {
  const Guard* guard = GuardOf(window);
  return guard && guard->greys();
}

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

namespace {
void ServerTimeCame(xcb_window_t window, quint64 time) {
  NoteDisplayTime(time);
  for (const QPointer<Guard>& g : std::vector<QPointer<Guard>>(Guards())) {
    if (!g || !g->question() || !g->Answers(window)) continue;
    g->ShownAt(time);
    g->Look();
  }
}
}  // namespace

quint64 KeyClockNow() {
  if (const auto& clock = TestClock()) return clock();
  const DisplayAnchor& anchor = Anchor();
  if (anchor.valid) return anchor.display + static_cast<quint64>(MonotonicMsecs() - anchor.program);
  return static_cast<quint64>(MonotonicMsecs());
}

void SetKeyClock(std::function<quint64()> clock) {
  TestClock() = std::move(clock);
  KeyClockMoved();
}

void KeyClockMoved() {
  for (const QPointer<Guard>& g : std::vector<QPointer<Guard>>(Guards()))
    if (g && g->question()) g->Look();
}

bool SwallowedByQuestionRule(QObject* receiver, QEvent* event) {
  if (!IsKey(event->type()) || IsBareModifier(event)) return false;
  if (IsClerksPress(event)) LastClerksKey() = {true, KeyTime(event)};
  Guard* own = GuardOfReceiver(receiver);
  const int code = event->type() == QEvent::Shortcut ? 0 : static_cast<const QKeyEvent*>(event)->key();
  const bool pressed = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  const bool repeat = IsRepeat(event);
  if (((pressed && event->spontaneous()) || event->type() == QEvent::ShortcutOverride) && !repeat) {
    // A window hands its key on to the widget with the keyboard, which is where the press went.
    HeldKey& held = LastPressed();
    const bool handedOn = held.key == code && !held.ended && held.target && !receiver->isWidgetType();
    held = {code, own, handedOn ? held.target : QPointer<QObject>(receiver), false};
  }
  // A held key is one press: its repeats act only where its press went, while nothing has
  // opened, closed or turned since, and only where the key repeats by its nature (a letter in
  // a box, an arrow in a list); anywhere else, in every window and screen, they are nothing.
  bool swallowed = repeat && !RepeatActs(receiver, event, code);
  if (!Guards().empty()) {
    Guard* guard = own;
    const bool inQuestion = guard != nullptr;
    // While a question that the clerk cannot have read yet is open above the program's windows,
    // a key meant for them does nothing either.
    if (!guard) guard = OpenAbove();
    if (guard && guard->Swallows(event, inQuestion, inQuestion && repeat && OwnRepeat(receiver, code)))
      swallowed = true;
  }
  if (!swallowed) return false;
  ++SwallowedCount();
  // Accepted: a shortcut override so taken keeps the key from any shortcut, and a key from
  // being passed on to a parent.
  event->accept();
  return true;
}

void NoteWindowShownOrClosed(QObject* receiver, const QEvent* event) {
  if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous() ||
      !receiver->isWidgetType())
    return;
  if (IsClerksWindow(*static_cast<const QWidget*>(receiver))) EndHeldKey();
}

bool IsClerksWindow(const QWidget& widget) {
  if (!widget.isWindow()) return false;
  switch (widget.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
      return false;
    default:
      return true;
  }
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
  Guard* guard = GuardOfReceiver(receiver);
  // A page shown in a window in sight is a new showing of the window.
  if (guard && event->type() == QEvent::Show && !event->spontaneous() && receiver->isWidgetType() &&
      IsPage(*static_cast<QWidget*>(receiver)))
    PageShown(*guard->question());
  if (guard && !guard->Seen()) return;
  // Seen now: the buttons wait for the moment it listens.
  if (guard && !guard->HearsNow()) guard->Look();
}

}  // namespace tw
