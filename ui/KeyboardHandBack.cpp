#include "ui/KeyboardHandBack.h"

#include <cstdlib>
#include <cstring>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include "ui/KeysToOpeningBox.h"

namespace tw {
namespace {

xcb_connection_t* Display() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t InputFocus(xcb_connection_t* display) {
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(display, xcb_get_input_focus(display), nullptr);
  if (!reply) return XCB_NONE;
  const xcb_window_t focus = reply->focus;
  std::free(reply);
  return focus;
}

// The client window the window manager calls active (_NET_ACTIVE_WINDOW on the root window);
// XCB_NONE when it names none, a window no longer shown, or does not say.
xcb_window_t ManagersActiveWindow(xcb_connection_t* display) {
  static const char kName[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(display, xcb_intern_atom(display, true, sizeof kName - 1, kName), nullptr);
  if (!atom) return XCB_NONE;
  const xcb_atom_t name = atom->atom;
  std::free(atom);
  if (name == XCB_ATOM_NONE) return XCB_NONE;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display)).data->root;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(display, xcb_get_property(display, false, root, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (!reply) return XCB_NONE;
  xcb_window_t active = XCB_NONE;
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    active = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  if (active == XCB_NONE) return XCB_NONE;
  // A window closed or hidden since the manager named it does not count.
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(display, xcb_get_window_attributes(display, active), nullptr);
  const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return shown ? active : XCB_NONE;
}

// The program's window of that X window (only windows that have one are asked).
QWidget* OwnWindow(xcb_window_t id) {
  if (id == XCB_NONE) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->internalWinId() == id) return w;
  return nullptr;
}

// The focus event the server sends when a window gains the focus, sent to the window itself:
// Qt takes it as it takes the server's own.
void TellOfFocus(xcb_connection_t* display, xcb_window_t window) {
  xcb_focus_in_event_t focusIn{};
  focusIn.response_type = XCB_FOCUS_IN;
  focusIn.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
  focusIn.event = window;
  focusIn.mode = XCB_NOTIFY_MODE_NORMAL;
  char event[32] = {};  // every sent event is 32 bytes long
  std::memcpy(event, &focusIn, sizeof focusIn);
  xcb_send_event(display, false, window, XCB_EVENT_MASK_FOCUS_CHANGE, event);
  xcb_flush(display);
}

// The window that should have the keyboard once `closed` has gone.
QWidget* Beneath(QWidget* closed) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != closed && modal->isVisible()) return modal;
  if (QWidget* parent = closed->parentWidget(); parent && parent->window()->isVisible()) return parent->window();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != closed && w->isVisible() && !w->isMinimized() &&
        (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
      return w;
  }
  return nullptr;
}

}  // namespace

void HandKeyboardBack(QWidget* closed) {
  xcb_connection_t* display = Display();
  if (!display || !closed) return;
  QWidget* beneath = Beneath(closed);
  if (!beneath) return;
  // The round trip comes after the closed window's unmapping: the answer is the focus after it.
  const xcb_window_t focus = InputFocus(display);
  QWidget* holder = OwnWindow(focus);
  QWidget* modal = QApplication::activeModalWidget();
  if (holder && holder->isVisible() && (!modal || holder == modal)) {
    if (QGuiApplication::focusWindow() != holder->windowHandle()) TellOfFocus(display, focus);
    return;
  }
  // The clerk may have gone to another program meanwhile: its window keeps the keyboard.
  const xcb_window_t active = ManagersActiveWindow(display);
  if (active != XCB_NONE && !OwnWindow(active)) return;
  beneath->activateWindow();
}

namespace {

// Sees the focus events the X server sends before Qt does. Qt takes a FocusIn for the window
// that has the keyboard and sends every key there, and a FocusOut clears that only when the
// window had the focus on the server's side. Two kinds of FocusIn would leave keys going to
// a window the program has hidden, for good: one for a window that Qt holds hidden (the window
// manager, behind, showed and focused it after the program had hidden it, or the event is
// older than the hiding), and one this side sent (TellOfFocus) that the server's focus has
// moved on from since. Neither reaches Qt; the keyboard is handed back instead, once the
// events already in hand have run.
class FocusInWatch : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* focusIn = static_cast<const xcb_focus_in_event_t*>(message);
    if (focusIn->detail == XCB_NOTIFY_DETAIL_POINTER) return false;  // Qt passes these by
    // Told on purpose, ahead of the window manager, for a box that is opening.
    if (IsFocusToldToOpeningBox(message)) return false;
    QWidget* window = OwnWindow(focusIn->event);
    if (!window) return false;
    const bool sent = (event->response_type & 0x80) != 0;
    if (window->isVisible() && (!sent || InputFocus(Display()) == focusIn->event)) return false;
    QTimer::singleShot(0, window, [window] { HandKeyboardBack(window); });
    return true;
  }
};

// Sees the keys the X server sends before Qt does. The server sends a key to the window that
// had its focus when the key was typed; one typed on just after a window of the program closed
// (a question answered with the next keys already under the clerk's fingers) may name that
// window, and Qt, reading it once the window is gone (after the work the answer started), drops
// a key whose window it no longer knows. Such a key goes where the keyboard is now, as the
// clerk's next key would: Qt's window with the keyboard, else the modal window open, else the
// active one, else the main window.
class KeysOfClosedWindows : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    // A release has the press's layout.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (OwnWindow(key->event)) return false;
    QWindow* to = QGuiApplication::focusWindow();
    if (!to || !to->isVisible()) {
      to = nullptr;
      if (QWidget* modal = QApplication::activeModalWidget()) to = modal->windowHandle();
      else if (QWidget* active = QApplication::activeWindow()) to = active->windowHandle();
    }
    // No window has the keyboard yet (the window manager has not given it back): the program's
    // main window, which takes it next.
    for (QWidget* w : QApplication::topLevelWidgets())
      if ((!to || !to->isVisible()) && w->isVisible() && w->windowType() == Qt::Window) to = w->windowHandle();
    if (to && to->isVisible()) key->event = static_cast<xcb_window_t>(to->winId());
    return false;
  }
};

}  // namespace

void KeepKeysOnShownWindows(QApplication& app) {
  if (Display()) app.installNativeEventFilter(new FocusInWatch);  // lives as long as the program
  if (Display()) app.installNativeEventFilter(new KeysOfClosedWindows);  // lives as long as the program
  QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, [](QWindow* focused) {
    if (!focused || focused->isVisible()) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowHandle() == focused) {
        HandKeyboardBack(w);
        return;
      }
    }
  });
}

}  // namespace tw
