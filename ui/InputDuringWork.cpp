// The clerk's input while the program works on behalf of a key, held back until the work is done.
#include "ui/InputDuringWork.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include "ui/ComposedKeys.h"
#include "ui/KeyKind.h"
#include "ui/QuestionGuard.h"

QT_BEGIN_NAMESPACE
// QtGui's own offer of a key to the shortcuts, as a key of the window system's is offered before
// it is pressed (QtTest's key clicks use it too): true when a shortcut took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace tw {
namespace {

enum class Kind { None, Key, Offer, Text, Pointer };

// What an event is to this rule: a key (pressed or let go), a key's offer to the shortcuts (the
// key itself follows it), a composed character, a click or wheel turn; or none of these (a
// move of the pointer, a close, a paint), which is never held.
Kind KindOf(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return Kind::Key;
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      return Kind::Offer;
    case QEvent::InputMethod:
      return Kind::Text;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return Kind::Pointer;
    default:
      return Kind::None;
  }
}

// Whether `event` is a key press or release the program sends itself (QCoreApplication::
// sendEvent); the window system's come spontaneous, and so do held ones handed on. Its offer to
// the shortcuts is under the rule all the same: one a key typed during work makes may come
// unmarked, and a shortcut must not run in the middle of the work.
bool IsProgramsOwnKey(const QEvent* event) {
  const QEvent::Type type = event->type();
  return (type == QEvent::KeyPress || type == QEvent::KeyRelease) && !event->spontaneous();
}

// The window of `receiver` (a window, or a widget in one).
QWindow* WindowOf(QObject* receiver) {
  if (auto* window = qobject_cast<QWindow*>(receiver)) return window;
  if (receiver && receiver->isWidgetType()) return static_cast<QWidget*>(receiver)->window()->windowHandle();
  return nullptr;
}

// The top-level widget of `receiver` (a widget, or a window of one).
QWidget* WidgetWindowOf(const QObject* receiver) {
  if (!receiver) return nullptr;
  if (receiver->isWidgetType()) return static_cast<const QWidget*>(receiver)->window();
  if (auto* window = qobject_cast<const QWindow*>(receiver)) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == window) return w;
  }
  return nullptr;
}

int LoopLevel() { return QThread::currentThread()->loopLevel(); }

// Milliseconds from `earlier` to `later` on the display's clock, which on X is 32 bits and
// wraps: every span measured here is short.
int64_t Between(quint64 earlier, quint64 later) { return static_cast<int32_t>(static_cast<uint32_t>(later - earlier)); }

// When the clerk gave `event`, on the display's clock: its own time where it carries one, else
// now.
quint64 MomentOf(const QEvent* event) {
  if (event->isInputEvent()) {
    if (const quint64 stamp = static_cast<const QInputEvent*>(event)->timestamp()) return stamp;
  }
  return KeyClockNow();
}

// Tells the window system that input may wait in its queue: the event dispatcher takes the
// window system's events at its next round even when nothing new came (an X connection's input
// kept back by a processing that excluded it would otherwise wait for the next event to come).
void WakeDispatcher() {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

// On an X server, the server's time of the moment a window was found drawn: the program changes
// a property of the window, and the server tells the change with its time, in order with the
// keys it sends.
xcb_connection_t* XDisplay() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t ShownAtom(xcb_connection_t* display) {
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atom != XCB_ATOM_NONE) return atom;
  static const char kName[] = "_TARNWICK_LISTENING_SHOWN";
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(display, xcb_intern_atom(display, false, sizeof kName - 1, kName), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  atom = reply->atom;
  std::free(reply);
  return atom;
}

// Whether `watched` (a window or a widget) belongs to `window`.
bool InWindow(const QObject* watched, const QWidget* window) {
  if (!window || !watched) return false;
  if (watched == window->windowHandle()) return true;
  if (!watched->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(watched);
  return widget == window || window->isAncestorOf(widget);
}

class Holder : public QObject {
 public:
  static Holder& Instance() {
    static QPointer<Holder> holder;
    if (!holder) holder = new Holder(qApp);
    return *holder;
  }

  void Pump(QWidget* listening, OtherInput others) {
    // First among the program's filters, so that no other rule acts on a key held back.
    qApp->installEventFilter(this);
    if (!listening || !listening->isVisible()) {
      listening = nullptr;
      others = OtherInput::Held;
      for (auto at = hearing_.rbegin(); at != hearing_.rend() && !listening; ++at)
        if (at->second && at->second->isVisible()) listening = at->second;
    }
    frames_.push_back({LoopLevel(), listening, others});
    if (listening) {
      if (others != OtherInput::Held) NoteShowing(listening);
      // The listening window's input can only be had with the rest: what is not its own is kept
      // here, in order, behind what an earlier processing left in the window system's queue.
      WakeDispatcher();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
      // The window system keeps its input queued, in order; anything else is kept here.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      WakeDispatcher();
    }
    const int level = frames_.back().level;
    frames_.pop_back();
    // A window that opens from here on, in the handing on of a held key that set this work
    // going, is the work's end (its words), not the key's own window.
    if (!handingOn_.empty() && handingOn_.back().level == level) handingOn_.back().workEnded = true;
    Settle();
  }

  void Hear(const void* by, QWidget* window) { hearing_.emplace_back(by, window); }
  void StopHearing(const void* by) {
    std::erase_if(hearing_, [by](const auto& entry) { return entry.first == by; });
  }

  // The server's answer to the question of when `window` was found drawn.
  void ServerTime(xcb_window_t window, quint64 time) {
    if (!shown_.asked || shown_.asked != window) return;
    shown_.asked = 0;
    shown_.known = true;
    shown_.at = time;
  }

  // Drops what was held in the event loop that runs now and in those it opened, for a window
  // that lets go of the keys typed while it worked; what waits for a window beneath it stays.
  void Drop() {
    const int level = LoopLevel();
    std::erase_if(held_, [level](const Held& held) { return held.level >= level; });
    Settle();
  }

  bool Holding() const { return !held_.empty(); }

  // Before the application delivers `event` to `receiver`: a modal window of the program that
  // closes is noted, with the event loop it closes in; a key the window system brings to a
  // window of the program that has closed, or that the key before answered (typed on just after
  // that key, before the window closed or the window system moved the keyboard), is held, for
  // where the keyboard goes once what the answer set going is over: after the loop the window
  // closes in has ended (a question's, and the work its answer starts), or at once when the
  // window closed otherwise or stays open.
  bool ForAClosedWindow(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide && !event->spontaneous() && receiver->isWidgetType()) {
      auto* window = static_cast<QWidget*>(receiver);
      if (window->isWindow() && window->isModal() && IsClerksWindow(*window))
        closed_ = {window->windowHandle(), LoopLevel()};
      return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !event->spontaneous()) return false;
    auto* window = qobject_cast<QWindow*>(receiver);
    if (!window || !handingOn_.empty()) return false;
    const QWidget* widget = WidgetWindowOf(window);
    if (!widget || !IsClerksWindow(*widget)) return false;
    // Answered by the key before (its button's click still to come, as a box's letter and an
    // access key click): the window is as good as closed, in the loop that runs now. A release
    // is the button's own (Space let go clicks it).
    const bool answered = window->isVisible() && type == QEvent::KeyPress && AnsweredByKey(*widget);
    if (window->isVisible() && !answered) return false;
    QWindow* beneath = window->transientParent();
    if (!beneath && widget->parentWidget()) beneath = widget->parentWidget()->window()->windowHandle();
    Held held{std::unique_ptr<QEvent>(event->clone()), window, LoopLevel(), beneath};
    held.closedIn = answered || (closed_.window == window && closed_.level == LoopLevel()) ? LoopLevel() : 0;
    held.closed = window;
    qApp->installEventFilter(this);
    held_.push_back(std::move(held));
    event->accept();
    Settle();
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    LookForLoop();
    // A window hidden is seen anew when it shows again.
    if (event->type() == QEvent::Hide && watched == shown_.window && shown_.window) {
      shown_ = {};
      return false;
    }
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType())
      WindowOpens(static_cast<QWidget*>(watched));
    const Kind kind = KindOf(event->type());
    if (kind == Kind::None) {
      if (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
        NoteDrawn(watched);
      return false;
    }
    // A key the program types itself (the Tab that leaves a field before a command, Enter moving
    // on as Tab, a letter typed again as a capital) acts at once where the program sends it: it
    // is part of the key or command that typed it, and the code that sends it goes on from what
    // it did. Held, it would wait behind the clerk's keys and act later in whatever screen they
    // reach. Only the window system's keys are the clerk's to hold.
    if (IsProgramsOwnKey(event)) return false;
    const Fate fate = FateOf(watched, event);
    NotePress(event);
    if (fate == Fate::Passes) return false;
    if (fate == Fate::Stops) {
      // The listening window's Cancel: the press reaches it, as if typed there; its offer to the
      // shortcuts, its repeats and its release reach nothing, nor does the Alt held with it.
      if (event->type() == QEvent::KeyPress && stopKey_ == 0) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        stopKey_ = key->key();
        if (QWidget* listening = frames_.back().listening) Cancel(listening, *key);
      } else if (event->type() == QEvent::KeyRelease) {
        stopKey_ = 0;
      }
      event->accept();
      return true;
    }
    if (kind == Kind::Offer) {
      // Taken as the focus widget's own key, so that no shortcut runs now: the key follows and is
      // held (offered to the shortcuts again when it is handed on).
      event->accept();
      return true;
    }
    if (fate == Fate::Dropped) {
      event->accept();
      return true;
    }
    // A key typed into the listening window (a box that took the keyboard all the same) is the
    // screen's beneath it, as every other key typed meanwhile.
    QObject* receiver = watched;
    if (!frames_.empty() && frames_.back().level == LoopLevel() && InWindow(watched, frames_.back().listening))
      receiver = Beneath(frames_.back().listening);
    held_.push_back({std::unique_ptr<QEvent>(event->clone()), receiver, LoopLevel(), Beneath(WidgetWindowOf(receiver))});
    return true;
  }

 private:
  explicit Holder(QObject* parent) : QObject(parent) {}

  // A processing of events during work, at an event loop's level, the window that hears the
  // clerk meanwhile, if any, and what becomes of the rest of the clerk's input.
  struct Frame {
    int level;
    QPointer<QWidget> listening;
    OtherInput others;
  };
  enum class Fate { Passes, Held, Dropped, Stops };
  // The listening window whose Cancel the keyboard may press, and the moment it could be seen
  // once known.
  struct Showing {
    QPointer<QWidget> window;
    xcb_window_t asked = 0;  // the server's time asked through this window, not yet answered
    bool known = false;
    quint64 at = 0;
  };
  // Input held back: the event as it came, what it came to, and the level of the event loop
  // whose window it was typed for (the loop that ran the work, or the handing on, it was held
  // in).
  struct Held {
    std::unique_ptr<QEvent> event;
    QPointer<QObject> receiver;
    int level = 0;
    // The window the receiver's window stood above when the input came (a box over the screen):
    // where the keyboard goes back once that window has closed.
    QPointer<QWindow> beneath;
    // Handed to a window the work opened (WindowOpens): for it alone, once it has the keyboard.
    bool opened = false;
    // Typed on into a window that had closed in the event loop at this level (a question
    // answered): handed on once that loop has ended, or the window is gone.
    int closedIn = 0;
    QPointer<QWindow> closed{};
  };
  // A held event being handed on, at an event loop's level; whether work it set going has
  // processed events since (what opens after that is the work's end, not the key's window).
  struct HandingOn {
    int level;
    bool workEnded = false;
  };

  // What becomes of input that comes to `watched` now.
  Fate FateOf(const QObject* watched, const QEvent* event) {
    const int level = LoopLevel();
    if (!frames_.empty() && frames_.back().level == level) {
      const Frame& frame = frames_.back();
      if (InWindow(watched, frame.listening)) {
        // A window that hears the clerk (a run dialog that waits) hears its keys; a box whose
        // only key is its Cancel hears a click in it, its close button and its Cancel's keys.
        if (frame.others != OtherInput::HeldButEscape) return Fate::Passes;
        const Kind kind = KindOf(event->type());
        if (kind == Kind::Pointer) return Fate::Passes;
        if ((kind == Kind::Key || event->type() == QEvent::ShortcutOverride) &&
            IsCancelKey(frame.listening, *static_cast<const QKeyEvent*>(event)))
          return Fate::Passes;
        if (altOfStop_ && IsAltRelease(event)) return Fate::Dropped;
        return Fate::Held;
      }
      if (frame.others == OtherInput::HeldButEscape && IsListenersCancel(frame.listening, event)) return Fate::Stops;
      if (altOfStop_ && IsAltRelease(event)) {
        altOfStop_ = false;
        return Fate::Dropped;
      }
      return Fate::Held;
    }
    // What a held event's handing on sends on its way (its offer to the shortcuts, a key the
    // program types itself) is part of it.
    if (!handingOn_.empty() && handingOn_.back().level == level) return Fate::Passes;
    // Input that comes after input still held for this loop's window waits behind it; a window
    // the work's end opened over the screen the held input waits for (its words, a question)
    // hears its own.
    const bool forOpened = std::any_of(held_.begin(), held_.end(), [](const Held& held) { return held.opened; });
    return forOpened || NextFor(level) != held_.end() ? Fate::Held : Fate::Passes;
  }

  // Whether `held` may be handed on in an event loop at `level`: in the loop whose window it was
  // typed for, or one beneath it once that loop has ended; in a deeper one when the window it
  // was typed into takes keys there (shown, and no modal window above it: the preview, shown
  // afresh with a loop of its own for each page it turns to), or when the key being handed on
  // opened it with no work between (a question the key asks: what was typed after the key is
  // that window's). A box the end of a work opens (a wait's words, the question after a save
  // that waited) never takes what was held for the screen beneath it.
  bool BelongsTo(const Held& held, int level) const {
    if (held.closedIn > 0 && held.closed && level >= held.closedIn) {
      // Still closing, or closed in a loop that still runs: the keys are for what the closing
      // sets going. A window that stayed open after its button's click takes them.
      const QWidget* window = WidgetWindowOf(held.closed);
      if (!window || !window->isVisible() || AnsweredByKey(*window)) return false;
    }
    if (held.opened) {
      // Once the window the work opened has the keyboard (its field ready for the first key);
      // or at once when it is gone, to be let go of.
      const QWidget* window = WidgetWindowOf(held.receiver);
      return !window || !window->isVisible() || (TakesKeysNow(window) && window->isActiveWindow());
    }
    if (level <= held.level) return true;
    // What it came to is gone (a window closed since): no window waits for it, and it goes where
    // the keyboard is.
    if (!held.receiver) return true;
    if (TakesKeysNow(held.receiver)) return true;
    if (handingOn_.empty()) return false;
    const HandingOn& key = handingOn_.back();
    return key.level < level && !key.workEnded && held.level <= key.level;
  }

  // Whether the window of `receiver` is shown and no modal window of the program blocks it.
  static bool TakesKeysNow(const QObject* receiver) {
    QWidget* window = WidgetWindowOf(receiver);
    if (!window || !window->isVisible() || !window->isEnabled()) return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == window || modal->isAncestorOf(window)) return true;
    if (modal->windowModality() == Qt::WindowModal) {
      for (QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == window) return false;
      return true;
    }
    return false;
  }

  // Whether a key has pressed a button of `window` whose click is still to come (a box's letter,
  // an access key: the button shows pressed a moment first), no mouse button being down.
  static bool AnsweredByKey(const QWidget& window) {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return false;
    const QList<QAbstractButton*> buttons = window.findChildren<QAbstractButton*>();
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const QAbstractButton* button) { return button->isVisible() && button->isDown(); });
  }

  // The first held event that may be handed on at `level`, in the order typed; none while an
  // earlier one waits for the window the work opened to take the keyboard.
  std::deque<Held>::iterator NextFor(int level) {
    const auto at =
        std::find_if(held_.begin(), held_.end(), [this, level](const Held& held) { return BelongsTo(held, level); });
    if (at != held_.end() && std::any_of(held_.begin(), at, [](const Held& held) { return held.opened; }))
      return held_.end();
    return at;
  }

  // The button of `window` whose letter `key` types with Alt, if any.
  static QAbstractButton* ButtonOf(const QWidget* window, const QKeyEvent& key) {
    if (!window) return nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || !button->isEnabled()) continue;
      const QKeySequence letter = QKeySequence::mnemonic(button->text());
      if (!letter.isEmpty() && letter[0].key() == key.key()) return button;
    }
    return nullptr;
  }

  // Whether `key` (a press, its offer, repeat or release) is `window`'s Cancel by the keyboard:
  // Escape alone, or Alt with the letter of one of its buttons.
  static bool IsCancelKey(const QWidget* window, const QKeyEvent& key) {
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key.key() == Qt::Key_Escape) return held == Qt::NoModifier;
    return held == Qt::AltModifier && ButtonOf(window, key);
  }

  static bool IsAltRelease(const QEvent* event) {
    return event->type() == QEvent::KeyRelease && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Alt;
  }

  // Whether `event` is the Cancel of the listening `window` (its offer, press, repeat or
  // release), which the window hears wherever it was typed (OtherInput::HeldButEscape): a press
  // since the window could be seen, a look after the clerk's key before it, once the window's
  // question rule hears the clerk, and the rest of that press.
  bool IsListenersCancel(QWidget* window, const QEvent* event) {
    if (KindOf(event->type()) != Kind::Key && event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool rest = event->type() == QEvent::KeyRelease || IsRepeatedKey(*key);
    if (stopKey_ != 0 && key->key() == stopKey_) {
      if (rest) return true;
      stopKey_ = 0;  // pressed anew
    }
    if (rest || !IsCancelKey(window, *key)) return false;
    if (lastPress_.valid && Between(lastPress_.at, MomentOf(event)) < kClerksLookMsecs) return false;
    return TypedSinceShown(window, event) && QuestionHearsKeys(window);
  }

  // The clerk pressed `key`, the Cancel of the listening `window`: Escape reaches it as if typed
  // there; Alt and a letter press the letter's button, and the Alt held for it, still held back,
  // is the Cancel's too (let go, it would reach the screen as an Alt pressed alone).
  void Cancel(QWidget* window, const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
      QKeyEvent own(QEvent::KeyPress, key.key(), key.modifiers(), key.text());
      own.setTimestamp(key.timestamp());
      qApp->notify(window, &own);
      return;
    }
    for (auto at = held_.rbegin(); at != held_.rend(); ++at) {
      if (at->event->type() != QEvent::KeyPress) continue;
      if (static_cast<const QKeyEvent*>(at->event.get())->key() == Qt::Key_Alt) held_.erase(std::next(at).base());
      break;
    }
    altOfStop_ = true;
    if (QAbstractButton* button = ButtonOf(window, key)) button->click();
  }

  // The window the top-level `window` stands above (a box over the screen), if any.
  static QWindow* Beneath(const QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->transientParent() : nullptr;
  }

  // Whether `event` is a key the clerk pressed: no repeat, no modifier alone.
  static bool IsClerksPress(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return !IsRepeatedKey(*key) && KindOfKey(*key) != KeyKind::Modifier;
  }

  // `window` shows while input is held. A window a held key being handed on opens itself, with
  // no work between, takes the keys typed after that key (BelongsTo). Any other window of the
  // clerk's that blocks the screen the input waits for decides its fate: a box that asks or
  // tells (the work did not end as the keys assumed) drops it, and says so in its words; a
  // window the work opened takes it, as the keys would have reached it had the work taken no
  // time.
  void WindowOpens(QWidget* window) {
    if (held_.empty() || !window->isWindow() || !IsClerksWindow(*window)) return;
    const bool asking = qobject_cast<QMessageBox*>(window) || qobject_cast<QInputDialog*>(window) || IsAsking(window);
    if (!asking && !window->isModal()) return;
    if (asking) {
      if (const int dropped = DropForABox(window)) Tell(*window, dropped);
      return;
    }
    if (OpenedByKeyHandedOn()) return;
    for (auto at = held_.begin(); at != held_.end();) {
      const Kind kind = KindOf(at->event->type());
      if (WidgetWindowOf(at->receiver) == window) {
        ++at;
      } else if (kind == Kind::Key || kind == Kind::Text) {
        at->receiver = window;
        at->beneath = nullptr;
        at->opened = true;
        ++at;
      } else {
        at = held_.erase(at);
      }
    }
    Post(-1);
  }

 public:
  // A box that asks or tells (`window`, or one about to show) opens while input is held: unless
  // the key being handed on opens it itself, the work did not end as the keys after it assumed,
  // and every key held is dropped, none to act in the box or beneath it. Answers how many keys
  // the clerk pressed among them.
  int DropForABox(const QWidget* window = nullptr) {
    if (held_.empty() || OpenedByKeyHandedOn()) return 0;
    int dropped = 0;
    for (auto at = held_.begin(); at != held_.end();) {
      if (window && WidgetWindowOf(at->receiver) == window) {
        ++at;
        continue;
      }
      if (IsClerksPress(at->event.get())) ++dropped;
      at = held_.erase(at);
    }
    // What a dead key typed meanwhile began is dropped with it.
    DropComposition();
    Settle();
    return dropped;
  }

 private:
  // Whether a window that opens now is the one the key being handed on opens itself, with no
  // work between (a question that key asks).
  bool OpenedByKeyHandedOn() const {
    return !handingOn_.empty() && handingOn_.back().level == LoopLevel() && !handingOn_.back().workEnded;
  }

  // Adds to the words of `window` (a box that says how the work ended) how many keys typed
  // meanwhile were not taken.
  static void Tell(QWidget& window, int dropped) {
    const QString words = KeysNotTakenWords(dropped);
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
      box->setText(box->text() + QStringLiteral("\n\n") + words);
    } else if (auto* input = qobject_cast<QInputDialog*>(&window)) {
      input->setLabelText(input->labelText() + QStringLiteral("\n\n") + words);
    } else if (QLabel* label = window.findChild<QLabel*>()) {
      label->setText(label->text() + QStringLiteral("\n\n") + words);
    }
  }

  // Notes the clerk's key presses that reach the program while input is watched here (none
  // repeated, no modifier alone): a key within a look of one is typed on from it.
  void NotePress(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (IsRepeatedKey(*key) || KindOfKey(*key) == KeyKind::Modifier) return;
    if (key->key() != stopKey_) stopKey_ = 0;
    altOfStop_ = false;
    // A key handed on after the work is noted again: the latest press counts.
    const quint64 at = MomentOf(event);
    if (!lastPress_.valid || Between(lastPress_.at, at) > 0) lastPress_ = {true, at};
  }

  // Whether `event` came since `window` could be seen: always false before the moment is known,
  // for it is known in order with the input (a key read before the server's answer to the
  // question of the moment was pressed before it).
  bool TypedSinceShown(QWidget* window, const QEvent* event) {
    NoteShowing(window);
    return shown_.window == window && shown_.known && Between(shown_.at, MomentOf(event)) >= 0;
  }

  // A window that drops input typed since it could be seen has been drawn, perhaps.
  void NoteDrawn(const QObject* watched) {
    if (frames_.empty() || frames_.back().others == OtherInput::Held) return;
    QWidget* window = frames_.back().listening;
    if (window && InWindow(watched, window)) NoteShowing(window);
  }

  // Notes the moment `window` could first be seen, once it is shown and drawn: asked of the X
  // server where there is one, else the key clock's now.
  void NoteShowing(QWidget* window) {
    if (shown_.window != window) {
      shown_ = {window};
      // Told of its hiding, whatever processing runs then.
      window->installEventFilter(this);
    }
    if (shown_.known || shown_.asked || !window->isVisible()) return;
    // Drawn, by the window system's account where it keeps one (an X server); elsewhere a window
    // can be seen once it is shown.
    xcb_connection_t* display = XDisplay();
    const QWindow* handle = window->windowHandle();
    if (display && (!handle || !handle->isExposed())) return;
    if (display) {
      const xcb_atom_t atom = ShownAtom(display);
      if (atom != XCB_ATOM_NONE) {
        HearServerTimes();
        shown_.asked = static_cast<xcb_window_t>(window->winId());
        xcb_change_property(display, XCB_PROP_MODE_APPEND, shown_.asked, atom, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(display);
        return;
      }
    }
    shown_.known = true;
    shown_.at = KeyClockNow();
  }

  static void HearServerTimes();

  // Whether held input may be handed on now: no work runs in the event loop that runs.
  bool MayHandOn() const {
    const int level = LoopLevel();
    if (!frames_.empty() && frames_.back().level >= level) return false;
    if (!handingOn_.empty() && handingOn_.back().level >= level) return false;
    return true;
  }

  // After a processing ends: hands held input on once the work is over, or leaves the program's
  // input alone when nothing is held and no processing runs.
  void Settle() {
    if (!held_.empty()) {
      Post(-1);
    } else if (frames_.empty() && handingOn_.empty()) {
      qApp->removeEventFilter(this);
    }
  }

  // Asks for the next held event to be handed on from the event loop, once the posted events
  // before it are done (what the last key set going), and only in a loop deeper than `above`.
  void Post(int above) {
    if (above < 0) {
      if (posted_) return;
      posted_ = true;
    }
    QMetaObject::invokeMethod(this, [this, above] { HandOnNext(above); }, Qt::QueuedConnection);
  }

  void HandOnNext(int above) {
    if (above < 0) posted_ = false;
    if (held_.empty()) {
      Settle();
      return;
    }
    const int level = LoopLevel();
    // Too early: the processing or the handing on that runs now asks again when it ends.
    if (level <= above || !MayHandOn()) return;
    const auto at = NextFor(level);
    if (at == held_.end()) {
      // Held for a window beneath one that opened since (the words a wait's end says): handed
      // on once the loop of that window has ended.
      AwaitShallowerLoop();
      return;
    }
    Held next = std::move(*at);
    held_.erase(at);
    QWidget* opened = next.opened ? WidgetWindowOf(next.receiver) : nullptr;
    if (next.opened && (!opened || !opened->isVisible())) {
      // The window the work opened has closed: what was typed for it acts nowhere else.
      Post(-1);
      return;
    }
    // A key the clerk pressed for the window the work opened is the clerk's own press there,
    // typed for it, not a key typed on into a window the clerk had not seen: the window hears
    // the clerk from it on (a page turn typed during a report's first run turns the preview's
    // page, and an Escape after it closes the preview).
    if (opened && IsClerksPress(next.event.get())) HearsTheClerkNow(*opened);
    // A window the event opens with a loop of its own (a question) hears the keys typed after it.
    Post(level);
    handingOn_.push_back({level});
    HandOn(next);
    handingOn_.pop_back();
    Settle();
  }

  // Asks again for the handing on each time the event loop that runs is about to wait, until
  // it is one the held input may be handed on in: the window that opened over the screen has
  // closed and its loop has ended. No clock: the loop beneath waits for events as soon as
  // the window's work is done.
  void AwaitShallowerLoop() {
    if (awaitingLoop_) return;
    awaitingLoop_ = true;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    // An event loop that waits says so before it waits; one processed without waiting (a
    // processing of pending events) as it starts; and every event that comes is looked at too.
    awaiting_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { LookForLoop(); });
    awake_ = connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { LookForLoop(); });
  }

  // Asks for the handing on once the loop that runs is one the held input may be handed on in.
  void LookForLoop() {
    if (!awaitingLoop_) return;
    if (!held_.empty() && (!MayHandOn() || NextFor(LoopLevel()) == held_.end())) return;
    awaitingLoop_ = false;
    disconnect(awaiting_);
    disconnect(awake_);
    Post(-1);
  }

  // Hands `held` on to where the keyboard is now (a click to where it was aimed), as the window
  // system would have: a key is offered to the shortcuts first.
  static void HandOn(Held& held) {
    QEvent* event = held.event.get();
    QObject* target = held.receiver.data();
    const Kind kind = KindOf(event->type());
    if (kind == Kind::Key || kind == Kind::Text) {
      // A window closed meanwhile (the wait's box) that the window system has not yet taken the
      // keyboard from is not where the keys go: the window they were typed into is.
      QWindow* focus = QGuiApplication::focusWindow();
      if (!focus || !focus->isVisible()) focus = WindowOf(target);
      // The window it was typed into is gone or hidden (a question answered, a wait's box): the
      // keyboard goes back to the window that box stood above, as the window system gives it.
      if ((!focus || !focus->isVisible()) && held.beneath && held.beneath->isVisible()) focus = held.beneath;
      // A modal window blocks the rest (one the work opened, which the keys were handed to,
      // before the window system gives it the keyboard).
      if (QWidget* modal = QApplication::activeModalWidget();
          modal && modal->isVisible() && (!focus || !focus->isVisible() || !TakesKeysNow(focus)))
        focus = modal->windowHandle();
      if ((!focus || !focus->isVisible()) && QApplication::activeWindow())
        focus = QApplication::activeWindow()->windowHandle();
      if (focus) target = kind == Kind::Key ? focus : focus->focusObject();
    }
    if (!target) return;
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (qt_sendShortcutOverrideEvent(target, key->timestamp(), key->key(), key->modifiers(), key->text(),
                                       key->isAutoRepeat(), key->count()))
        return;
    }
    // Straight to the application, as the window system's events go, and taken as they come
    // from it: accepted until a widget lets it go. A key the widget with the keyboard acts on
    // (a Tab, an Enter that moves on) ends there; one it lets go of goes on to the widgets
    // around it, as the clerk's own key would, and no further.
    event->setAccepted(true);
    qApp->notify(target, event);
  }

  std::vector<Frame> frames_;
  std::vector<HandingOn> handingOn_;  // the held events being handed on, innermost last
  std::deque<Held> held_;
  bool posted_ = false;
  // To the event loops' waits and wakings, while held input awaits a loop it may be handed on in.
  bool awaitingLoop_ = false;
  QMetaObject::Connection awaiting_;
  QMetaObject::Connection awake_;
  // The windows that hear the clerk through the work (HearsDuringWork), innermost last.
  std::vector<std::pair<const void*, QPointer<QWidget>>> hearing_;
  Showing shown_;
  // The modal window that closed last, and the level of the event loop it closed in.
  struct {
    QPointer<QWindow> window;
    int level = 0;
  } closed_;
  // The clerk's last key press seen here, on the display's clock.
  struct {
    bool valid = false;
    quint64 at = 0;
  } lastPress_;
  // The key of the listening window's Cancel that is down, 0 when none: its repeats and release
  // reach nothing; and whether the Alt held for it is still down.
  int stopKey_ = 0;
  bool altOfStop_ = false;
};

// Hears the server's answers to the question of when a window was found drawn, as the program
// takes its events in order.
class ServerTimes : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (xcb_connection_t* display = XDisplay(); display && change->atom == ShownAtom(display))
      Holder::Instance().ServerTime(change->window, change->time);
    return false;
  }
};

void Holder::HearServerTimes() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installNativeEventFilter(new ServerTimes);  // lives as long as the program
}

}  // namespace

void ProcessEventsDuringWork(QWidget* listening, OtherInput others) {
  if (!qApp) return;
  Holder::Instance().Pump(listening, others);
}

HearsDuringWork::HearsDuringWork(QWidget* window) {
  if (qApp) Holder::Instance().Hear(this, window);
}

HearsDuringWork::~HearsDuringWork() {
  if (qApp) Holder::Instance().StopHearing(this);
}

void StandAboveWindowInUse(QWidget& window) {
  QWidget* inUse = QApplication::activeModalWidget();
  if (!inUse) inUse = QApplication::activeWindow();
  if (inUse == &window) return;
  (void)window.winId();
  QWindow* handle = window.windowHandle();
  if (!handle) return;
  handle->setTransientParent(inUse ? inUse->window()->windowHandle() : nullptr);
}

QString KeysNotTakenWords(int keys) {
  return keys == 1 ? QStringLiteral("1 key typed meanwhile was not taken.")
                   : QStringLiteral("%1 keys typed meanwhile were not taken.").arg(keys);
}

QString TellingKeysNotTaken(const QString& words) {
  const int dropped = qApp ? Holder::Instance().DropForABox() : 0;
  return dropped > 0 ? words + QStringLiteral("\n\n") + KeysNotTakenWords(dropped) : words;
}

bool HeldForAClosedWindow(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Hide && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  return qApp && Holder::Instance().ForAClosedWindow(receiver, event);
}

void DropInputHeldDuringWork() {
  if (qApp) Holder::Instance().Drop();
}

bool InputHeldDuringWork() { return qApp && Holder::Instance().Holding(); }

}  // namespace tw
