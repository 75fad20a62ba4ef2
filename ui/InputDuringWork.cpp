// The clerk's input while the program works on behalf of a key, held back until the work is done.
#include "ui/InputDuringWork.h"

#include <deque>
#include <memory>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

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

// The window of `receiver` (a window, or a widget in one).
QWindow* WindowOf(QObject* receiver) {
  if (auto* window = qobject_cast<QWindow*>(receiver)) return window;
  if (receiver && receiver->isWidgetType()) return static_cast<QWidget*>(receiver)->window()->windowHandle();
  return nullptr;
}

int LoopLevel() { return QThread::currentThread()->loopLevel(); }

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

  void Pump(QWidget* listening) {
    // First among the program's filters, so that no other rule acts on a key held back.
    qApp->installEventFilter(this);
    frames_.push_back({LoopLevel(), listening && listening->isVisible() ? listening : nullptr});
    if (frames_.back().listening) {
      // The listening window's input can only be had with the rest: what is not its own is kept
      // here, in order.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
      // The window system keeps its input queued, in order; anything else is kept here.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    frames_.pop_back();
    Settle();
  }

  void Drop() {
    held_.clear();
    Settle();
  }

  bool Holding() const { return !held_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const Kind kind = KindOf(event->type());
    if (kind == Kind::None || !Holds(watched)) return false;
    if (kind == Kind::Offer) {
      // Taken as the focus widget's own key, so that no shortcut runs now: the key follows and is
      // held, and is offered to the shortcuts again when it is handed on.
      event->accept();
      return true;
    }
    held_.push_back({std::unique_ptr<QEvent>(event->clone()), watched});
    return true;
  }

 private:
  explicit Holder(QObject* parent) : QObject(parent) {}

  // A processing of events during work, at an event loop's level, and the window that hears the
  // clerk meanwhile, if any.
  struct Frame {
    int level;
    QPointer<QWidget> listening;
  };
  // Input held back: the event as it came, and what it came to.
  struct Held {
    std::unique_ptr<QEvent> event;
    QPointer<QObject> receiver;
  };

  // Whether input that comes to `watched` now is held back.
  bool Holds(const QObject* watched) const {
    const int level = LoopLevel();
    if (!frames_.empty() && frames_.back().level == level) return !InWindow(watched, frames_.back().listening);
    // What a held event's handing on sends on its way (its offer to the shortcuts, a key the
    // program types itself) is part of it.
    if (!handingOn_.empty() && handingOn_.back() == level) return false;
    // Input that comes after input still held waits behind it.
    return !held_.empty();
  }

  // Whether held input may be handed on now: no work runs in the event loop that runs.
  bool MayHandOn() const {
    const int level = LoopLevel();
    if (!frames_.empty() && frames_.back().level >= level) return false;
    if (!handingOn_.empty() && handingOn_.back() >= level) return false;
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
    Held next = std::move(held_.front());
    held_.pop_front();
    // A window the event opens with a loop of its own (a question) hears the keys typed after it.
    Post(level);
    handingOn_.push_back(level);
    HandOn(next);
    handingOn_.pop_back();
    Settle();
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
      if (focus) target = kind == Kind::Key ? focus : focus->focusObject();
    }
    if (!target) return;
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (qt_sendShortcutOverrideEvent(target, key->timestamp(), key->key(), key->modifiers(), key->text(),
                                       key->isAutoRepeat(), key->count()))
        return;
    }
    // Straight to the application, as the window system's events go: the event stays the clerk's.
    event->setAccepted(false);
    qApp->notify(target, event);
  }

  std::vector<Frame> frames_;
  std::vector<int> handingOn_;  // the loop levels at which held events are being handed on
  std::deque<Held> held_;
  bool posted_ = false;
};

}  // namespace

void ProcessEventsDuringWork(QWidget* listening) {
  if (!qApp) return;
  Holder::Instance().Pump(listening);
}

void DropInputHeldDuringWork() {
  if (qApp) Holder::Instance().Drop();
}

bool InputHeldDuringWork() { return qApp && Holder::Instance().Holding(); }

}  // namespace tw
