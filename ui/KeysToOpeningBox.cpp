// Keys typed while a box opens, sent on to the box: Qt drops a key the X server sends to a window
// that a modal window blocks, and the server sends keys to the window it last gave the focus to
// until the window manager moves the focus to the box.
#include "ui/KeysToOpeningBox.h"

#include <cstdint>
#include <cstring>
#include <deque>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace tw {
namespace {

// Marks the events this rule sends itself (in a byte the protocol leaves unused), so that they
// are told from the server's own and from another program's.
constexpr uint8_t kMark = 0x5a;

// How long keys sent on may take to come back, or a told focus to be taken, before the keys
// behind them go on regardless.
constexpr int kStuckMsecs = 1000;

xcb_connection_t* Display() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

QWidget* WidgetOf(const QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == window) return w;
  return nullptr;
}

QWidget* WidgetOfId(xcb_window_t id) {
  if (id == XCB_NONE) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->internalWinId() == id) return w;
  return nullptr;
}

// The modal window that blocks `window` (a window of the program), if any: the top modal window
// of the program, unless `window` is that one, in it, or not beneath it (a window-modal box
// blocks only the windows it belongs to; a menu or drop-down list is never blocked).
QWidget* BlockingBox(QWidget* window) {
  QWidget* box = QApplication::activeModalWidget();
  if (!box || !window || !box->isVisible() || !box->internalWinId()) return nullptr;
  window = window->window();
  if (window == box || box->isAncestorOf(window) || window->windowType() == Qt::Popup) return nullptr;
  if (box->windowModality() == Qt::WindowModal) {
    for (QWidget* owner = box->parentWidget(); owner; owner = owner->parentWidget())
      if (owner->window() == window) return box;
    return nullptr;
  }
  return box;
}

// One key event of the X server, as it came (every event is 32 bytes long).
struct Key {
  char bytes[32];
  bool recovered = false;  // already on its way to a window when the box opened

  const xcb_key_press_event_t& event() const { return *reinterpret_cast<const xcb_key_press_event_t*>(bytes); }
  bool press() const { return (event().response_type & 0x7f) == XCB_KEY_PRESS; }
};

// A key passed on to Qt and not yet heard by the program: by the display's time, key code and
// whether it was pressed.
struct Passed {
  uint32_t time;
  uint8_t code;
  bool press;
  Key key;
};

class KeysToBox : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit KeysToBox(QObject* parent) : QObject(parent) {
    // Keys sent on to a window that closed meanwhile never come back: the keys held behind them
    // go on after a while rather than never.
    stuck_.setSingleShot(true);
    stuck_.setInterval(kStuckMsecs);
    connect(&stuck_, &QTimer::timeout, this, [this] {
      inFlight_ = 0;
      Flush();
    });
  }

  static KeysToBox*& Instance() {
    static KeysToBox* instance = nullptr;
    return instance;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    const bool sent = (event->response_type & 0x80) != 0;
    if (kind == XCB_FOCUS_IN && IsFocusToldToOpeningBox(message)) {
      // Qt takes it once this returns: the held keys follow it.
      FlushSoon();
      return false;
    }
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto* keyEvent = static_cast<const xcb_key_press_event_t*>(message);
    if (sent && keyEvent->pad0 == kMark) {
      // One of the held keys, back from the server on its way to the box.
      if (inFlight_ > 0 && --inFlight_ == 0) {
        stuck_.stop();
        if (!held_.empty()) FlushSoon();
      }
      return false;
    }
    Key key;
    std::memcpy(key.bytes, message, sizeof key.bytes);
    // Keys held for a box keep their place: every later key waits behind them.
    if (!held_.empty() || inFlight_ > 0) {
      held_.push_back(key);
      return true;
    }
    QWidget* box = BlockingBox(WidgetOfId(keyEvent->event));
    if (!box) box = BlockingBox(WidgetOf(QGuiApplication::focusWindow()));
    if (!box) {
      NotePassed(key);
      return false;
    }
    held_.push_back(key);
    Flush();
    return true;
  }

  // A key Qt delivered to the program: it, and every key passed before it, has been heard.
  void NoteHeard(const QKeyEvent& heard) {
    const bool press = heard.type() != QEvent::KeyRelease;
    const auto time = static_cast<uint32_t>(heard.timestamp());
    const auto code = static_cast<uint8_t>(heard.nativeScanCode());
    for (size_t i = 0; i < passed_.size(); ++i) {
      if (passed_[i].time == time && passed_[i].code == code && passed_[i].press == press) {
        passed_.erase(passed_.begin(), passed_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
      }
    }
    // A key on its way to a window when a box opened that reached the window all the same (the
    // box closed first) is not sent again.
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->recovered && it->event().time == time && it->event().detail == code && it->press() == press) {
        held_.erase(it);
        break;
      }
    }
  }

  // A modal window has shown: the keys passed to Qt and not yet heard are on their way to a
  // window it blocks, where Qt would drop them. They go to the box, before any key after them.
  void NoteBoxShown() {
    if (passed_.empty()) return;
    for (auto it = passed_.rbegin(); it != passed_.rend(); ++it) {
      Key key = it->key;
      key.recovered = true;
      held_.push_front(key);
    }
    passed_.clear();
    FlushSoon();
  }

 private:
  void NotePassed(const Key& key) {
    passed_.push_back({key.event().time, key.event().detail, key.press(), key});
    if (passed_.size() > 64) passed_.pop_front();
  }

  void FlushSoon() {
    if (!flushing_) {
      flushing_ = true;
      QTimer::singleShot(0, this, [this] {
        flushing_ = false;
        Flush();
      });
    }
  }

  // Sends the held keys on to the window that takes the keyboard now, once Qt gives them to it:
  // the open box (Qt told first, ahead of the window manager, that it has the keyboard), else the
  // window Qt has the keyboard in.
  void Flush() {
    xcb_connection_t* display = Display();
    if (held_.empty() || inFlight_ > 0 || !display) return;
    QWidget* box = QApplication::activeModalWidget();
    if (box && !box->isVisible()) box = nullptr;
    if (!box) {
      // Keys on their way to a window when something showed that blocks nothing: Qt delivers
      // them as they are.
      std::erase_if(held_, [](const Key& key) { return key.recovered; });
      if (held_.empty()) return;
    }
    QWidget* focused = WidgetOf(QGuiApplication::focusWindow());
    if (box && focused != box && BlockingBox(focused)) {
      // Qt still sends keys to a blocked window: tell it the box has the keyboard, and send the
      // keys once it has heard (the told focus comes back through this filter).
      if (told_ != box) {
        told_ = box;
        toldAt_.start();
        TellFocus(display, static_cast<xcb_window_t>(box->internalWinId()));
        return;
      }
      if (toldAt_.elapsed() < kStuckMsecs) {
        // Told already: look again shortly (Qt may not have taken the told focus in yet).
        QTimer::singleShot(10, this, [this] { Flush(); });
        return;
      }
      // Qt never took it: the keys go to the box all the same rather than wait for ever.
    }
    QWidget* to = box ? box : focused;
    if (!to || !to->internalWinId()) {
      // Nowhere takes keys (the program has no window with the keyboard): as the server would.
      held_.clear();
      return;
    }
    const auto window = static_cast<xcb_window_t>(to->internalWinId());
    while (!held_.empty()) {
      Key key = held_.front();
      held_.pop_front();
      auto* event = reinterpret_cast<xcb_key_press_event_t*>(key.bytes);
      event->response_type &= 0x7f;
      event->event = window;
      event->child = XCB_NONE;
      event->pad0 = kMark;
      // Sent to this program alone (no event mask: the window's creator), to be read by Qt as the
      // server's own key, with its time and the modifiers held then.
      xcb_send_event(display, false, window, 0, key.bytes);
      ++inFlight_;
    }
    xcb_flush(display);
    stuck_.start();
  }

  // The focus event the server sends when a window gains the focus, marked as this rule's.
  static void TellFocus(xcb_connection_t* display, xcb_window_t window) {
    xcb_focus_in_event_t focusIn{};
    focusIn.response_type = XCB_FOCUS_IN;
    focusIn.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    focusIn.event = window;
    focusIn.mode = XCB_NOTIFY_MODE_NORMAL;
    focusIn.pad0[0] = kMark;
    char event[32] = {};
    std::memcpy(event, &focusIn, sizeof focusIn);
    xcb_send_event(display, false, window, 0, event);
    xcb_flush(display);
  }

  std::deque<Key> held_;    // keys for the box, in order
  std::deque<Passed> passed_;
  int inFlight_ = 0;        // keys sent on and not yet back
  bool flushing_ = false;
  QPointer<QWidget> told_;  // the box Qt was told has the keyboard
  QElapsedTimer toldAt_;
  QTimer stuck_;
};

}  // namespace

void SendKeysToOpeningBoxes(QApplication& app) {
  if (!Display() || KeysToBox::Instance()) return;
  auto* keys = new KeysToBox(&app);
  KeysToBox::Instance() = keys;
  app.installNativeEventFilter(keys);
}

void NoteKeysReachingProgram(QObject* receiver, const QEvent* event) {
  KeysToBox* keys = KeysToBox::Instance();
  if (!keys) return;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      if (event->spontaneous()) keys->NoteHeard(*static_cast<const QKeyEvent*>(event));
      break;
    case QEvent::Show:
      if (!event->spontaneous() && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() &&
          static_cast<QWidget*>(receiver)->isModal())
        keys->NoteBoxShown();
      break;
    default:
      break;
  }
}

bool IsFocusToldToOpeningBox(const void* xcbFocusIn) {
  const auto* event = static_cast<const xcb_focus_in_event_t*>(xcbFocusIn);
  return (event->response_type & 0x80) && event->pad0[0] == kMark;
}

}  // namespace tw
