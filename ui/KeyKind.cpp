// One reading of every key for all the key rules of the program.
#include "ui/KeyKind.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <xcb/xcb.h>
// The keyboard extension's header names a member `explicit`, a word of C++ alone.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace tw {
namespace {

bool IsModifierCode(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:  // the X server's ISO_Level3_Shift
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Direction_L:
    case Qt::Key_Direction_R:
      return true;
    default:
      return false;
  }
}

bool IsComposingCode(int key) {
  return key == Qt::Key_Multi_key || (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay);
}

// Whether the first character of `text` is one a field shows: not a control character (Enter,
// Tab, Escape and Backspace carry those).
bool Shows(const QString& text) {
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  return first.isPrint() || first.category() == QChar::Other_PrivateUse || first.isHighSurrogate();
}

// Whether the modifiers held make a key a command rather than typing. AltGr is no command:
// on X11 Qt reports it as the group switch, and where the keyboard's map also gives it Alt, with
// Alt too.
bool Commands(Qt::KeyboardModifiers held) {
  if (held & (Qt::ControlModifier | Qt::MetaModifier)) return true;
  return (held & Qt::AltModifier) && !(held & Qt::GroupSwitchModifier);
}

}  // namespace

KeyKind KindOfKey(const QKeyEvent& key) {
  const int code = key.key();
  if (IsModifierCode(code)) return KeyKind::Modifier;
  if (IsComposingCode(code)) return KeyKind::Composing;
  const QString text = key.text();
  if ((code == 0 || code == Qt::Key_unknown) && text.isEmpty()) return KeyKind::Modifier;
  if (Shows(text) && !Commands(key.modifiers())) return KeyKind::Character;
  return KeyKind::Command;
}

QString TypedText(const QKeyEvent& key) { return KindOfKey(key) == KeyKind::Character ? key.text() : QString(); }

bool IsAccessKey(const QKeyEvent& key) {
  if (key.type() != QEvent::KeyPress) return false;
  const Qt::KeyboardModifiers held = key.modifiers();
  return (held & Qt::AltModifier) && !(held & Qt::GroupSwitchModifier) && !IsModifierCode(key.key()) &&
         Shows(key.text());
}

namespace {

// The X server's account of the keys held down, from every key event it sent the program.
class HeldKeys : public QAbstractNativeEventFilter {
 public:
  static HeldKeys*& Instance() {
    static HeldKeys* instance = nullptr;
    return instance;
  }

  // `delay`: the server's wait before it repeats a held key, in milliseconds; `detectable`:
  // whether the server sends a held key's repeats with no releases between them.
  HeldKeys(xcb_connection_t* c, uint32_t delay, bool detectable)
      : c_(c), staleMsecs_(2 * std::max<uint32_t>(delay, 660)), detectable_(detectable) {}

  bool Detectable() const { return detectable_; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // A key a client sent (one sent on to an opening box) is one the server sent already; so is
    // a focus another part of the program told Qt of.
    if (event->response_type & 0x80) return false;
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_FOCUS_IN) {
      AskWhichKeysAreDown();
      return false;
    }
    if (kind == XCB_PROPERTY_NOTIFY) return Answered(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    Down& down = down_[key->detail];
    if (kind == XCB_KEY_RELEASE) {
      down.held = false;
      released_ = {key->detail, key->time, true};
      return false;
    }
    const bool repeat =
        (down.held && static_cast<int32_t>(key->time - down.last) <= static_cast<int32_t>(staleMsecs_)) ||
        (!detectable_ && released_.valid && released_.code == key->detail && released_.time == key->time);
    down = {true, key->time};
    presses_[next_++ % presses_.size()] = {key->detail, key->time, repeat, true};
    return false;
  }

  // Whether the server's press of `code` at `time` repeated a held key; nothing for a press it
  // did not send.
  std::optional<bool> Repeated(uint32_t code, uint32_t time) const {
    for (const Press& press : presses_)
      if (press.valid && press.code == code && press.time == time) return press.repeat;
    return std::nullopt;
  }

 private:
  // A key let go while no window of the program had the keyboard never reaches it as a release:
  // the window it was pressed in closed on that press (an Escape that closes a preview, an Enter
  // that answers a box), and the window manager gave the keyboard to the next window only after
  // the clerk let go. So when a window of the program takes the keyboard while a key is held by
  // this account, the server is asked which keys are down, and the answer counts from a mark
  // the server sets in order with the keys it sends: every key sent before the mark is heard
  // first, and a key pressed after it is heard after the answer. The mark is a change of a
  // property of a window of this account's own, which the server tells with the keys.
  void AskWhichKeysAreDown() {
    if (std::none_of(down_.begin(), down_.end(), [](const Down& down) { return down.held; })) return;
    if (!Marker()) return;
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, marker_, markAtom_, XCB_ATOM_STRING, 8, 0, nullptr);
    asked_.push_back(xcb_query_keymap(c_));
    xcb_flush(c_);
  }

  // The server's mark: the keys it answers are up are held no longer. Answers whether `change`
  // was the mark (taken here, no window of Qt's).
  bool Answered(const xcb_property_notify_event_t& change) {
    if (marker_ == XCB_NONE || change.window != marker_ || change.atom != markAtom_) return false;
    if (asked_.empty()) return true;
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c_, asked_.front(), nullptr);
    asked_.pop_front();
    if (!keymap) return true;
    for (size_t code = 0; code < down_.size(); ++code)
      if (down_[code].held && !(keymap->keys[code / 8] & (1u << (code % 8)))) down_[code].held = false;
    std::free(keymap);
    return true;
  }

  // The window whose property marks the moment of a question, made once; false where it cannot be.
  bool Marker() {
    if (marker_ != XCB_NONE) return true;
    static const char kName[] = "_TARNWICK_KEYS_DOWN_ASKED";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, false, sizeof kName - 1, kName), nullptr);
    if (!atom) return false;
    markAtom_ = atom->atom;
    std::free(atom);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    marker_ = xcb_generate_id(c_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, marker_, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return true;
  }

  struct Down {
    bool held = false;
    uint32_t last = 0;  // the server's time of its last press or repeat
  };
  struct Press {
    uint32_t code = 0;
    uint32_t time = 0;
    bool repeat = false;
    bool valid = false;
  };
  xcb_connection_t* c_;
  uint32_t staleMsecs_;
  bool detectable_;
  xcb_window_t marker_ = XCB_NONE;
  xcb_atom_t markAtom_ = XCB_ATOM_NONE;
  std::deque<xcb_query_keymap_cookie_t> asked_;  // the questions whose marks are still to come
  std::array<Down, 256> down_{};
  Press released_{};
  // The last presses the server sent: those the program has yet to hear among them, however
  // busy it is.
  std::array<Press, 512> presses_{};
  size_t next_ = 0;
};

struct RepeatControls {
  uint32_t delay = 0;       // the server's repeat delay, 0 when it does not say
  bool detectable = false;  // whether it granted the repeats without releases between them
};

// Asks the server to send a held key without the releases it would send between its repeats;
// answers whether it does, and its repeat delay.
RepeatControls AskDetectableRepeat(xcb_connection_t* c) {
  xcb_xkb_use_extension_reply_t* use =
      xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool xkb = use && use->supported;
  std::free(use);
  if (!xkb) return {};
  RepeatControls answer;
  xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
      c,
      xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      nullptr);
  answer.detectable = flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
  std::free(flags);
  xcb_xkb_get_controls_reply_t* controls =
      xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
  answer.delay = controls ? controls->repeatDelay : 0;
  std::free(controls);
  return answer;
}

}  // namespace

bool IsRepeatedKey(const QKeyEvent& key) {
  const HeldKeys* held = HeldKeys::Instance();
  if (key.type() != QEvent::KeyPress && key.type() != QEvent::ShortcutOverride) {
    // With the repeats sent without releases, a release is the key's one real release.
    return key.isAutoRepeat() && !(held && held->Detectable() && key.nativeScanCode() != 0);
  }
  // The server's own account, where it has one for this press, decides: Qt flags a press that
  // comes at the very time of the same key's release as a repeat, which with the repeats sent
  // without releases is a new press typed straight on.
  if (held && key.nativeScanCode() != 0)
    if (const std::optional<bool> repeated = held->Repeated(key.nativeScanCode(), static_cast<uint32_t>(key.timestamp())))
      return *repeated;
  return key.isAutoRepeat();
}

void KnowHeldKeysByTheServer(QGuiApplication& app) {
  if (HeldKeys::Instance()) return;
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  const RepeatControls controls = AskDetectableRepeat(c);
  auto* held = new HeldKeys(c, controls.delay, controls.detectable);  // lives as long as the program
  HeldKeys::Instance() = held;
  app.installNativeEventFilter(held);
}

}  // namespace tw
