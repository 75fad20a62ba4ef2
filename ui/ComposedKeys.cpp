// Composition in the key path. Qt's compose context on X11 composes as it reads the server's
// keys: the composed character is sent at once to the widget that has the keyboard at that
// moment, while the plain keys read in the same batch wait in Qt's queue. Typed on while the
// program is busy or while a box opens, the character overtook the keys before it and landed in
// the screen behind the box, and a Ctrl key after a pending dead key was composed into a letter.
// Here each key is composed as it is delivered, in order, to the widget it reaches.
#include "ui/ComposedKeys.h"

#include <clocale>
#include <cstdlib>

#include <QByteArray>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "ui/KeyKind.h"

namespace tw {
namespace {

// Qt's dead key codes follow the X keysyms one for one, from dead_grave on.
constexpr int kQtDeadKeysFrom = Qt::Key_Dead_Grave;
constexpr xkb_keysym_t kDeadKeysymsFrom = XKB_KEY_dead_grave;

struct Choice {
  bool taken = false;  // the program composes
  bool had = false;    // QT_IM_MODULE was set before
  QByteArray before;
};

Choice& TheChoice() {
  static Choice choice;
  return choice;
}

// The compose table of the clerk's locale, as the X libraries and Qt read it, and the state of
// the one keyboard's sequence: one for the program, whichever widget each key reaches.
class Composer {
 public:
  ~Composer() {
    xkb_compose_state_unref(state_);
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
  }

  static Composer& Instance() {
    static Composer composer;
    return composer;
  }

  // Read on the first key that could begin a sequence, not at start-up.
  bool Ready() {
    if (tried_) return state_ != nullptr;
    tried_ = true;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return false;
    table_ = xkb_compose_table_new_from_locale(context_, Locale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    // A locale without a compose file of its own: the one every Latin keyboard's dead keys need.
    if (!table_) table_ = xkb_compose_table_new_from_locale(context_, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table_) state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
    return state_ != nullptr;
  }

  bool Pending() const { return state_ && xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING; }

  void Drop() {
    if (state_) xkb_compose_state_reset(state_);
  }

  xkb_compose_state* State() const { return state_; }

 private:
  static const char* Locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      if (value && *value) return value;
    }
    return "C";
  }

  bool tried_ = false;
  xkb_context* context_ = nullptr;
  xkb_compose_table* table_ = nullptr;
  xkb_compose_state* state_ = nullptr;
};

// The keysym of `key`: the platform's own where it tells one (X11), else read from the Qt key
// (a dead key, the compose key) or its text (the offscreen platform and synthetic keys).
xkb_keysym_t KeysymOf(const QKeyEvent& key) {
  if (key.nativeVirtualKey() != 0) return key.nativeVirtualKey();
  const int code = key.key();
  if (code == Qt::Key_Multi_key) return XKB_KEY_Multi_key;
  if (code >= kQtDeadKeysFrom && code <= Qt::Key_Dead_Longsolidusoverlay)
    return kDeadKeysymsFrom + static_cast<xkb_keysym_t>(code - kQtDeadKeysFrom);
  const QString text = key.text();
  if (text.isEmpty()) return XKB_KEY_NoSymbol;
  const uint ucs = text.front().isHighSurrogate() && text.size() > 1
                       ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                       : text.front().unicode();
  return xkb_utf32_to_keysym(ucs);
}

// Ctrl, Meta, or Alt without AltGr: the key is a command, whatever it would type.
bool HeldAsCommand(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held = key.modifiers();
  if (held & (Qt::ControlModifier | Qt::MetaModifier)) return true;
  return (held & Qt::AltModifier) && !(held & Qt::GroupSwitchModifier);
}

// Qt keeps a key event's text, code and keysym from all but its subclasses: the key that
// completes a character is given that character as it goes on, the same event (the same time,
// modifiers and way of delivery, as the platform sent it).
struct KeyEventParts : QKeyEvent {
  static constexpr QString QKeyEvent::*kText = &KeyEventParts::m_text;
  static constexpr int QKeyEvent::*kCode = &KeyEventParts::m_key;
  static constexpr quint32 QKeyEvent::*kKeysym = &KeyEventParts::m_virtualKey;
};

void Carry(QKeyEvent& key, const QString& text) {
  const uint ucs = text.isEmpty() ? 0
                   : text.front().isHighSurrogate() && text.size() > 1
                       ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                       : text.front().unicode();
  key.*KeyEventParts::kText = text;
  if (ucs == 0) return;
  // The code the platform gives a key that types the character.
  key.*KeyEventParts::kCode = static_cast<int>(QChar::toUpper(ucs));
  key.*KeyEventParts::kKeysym = xkb_utf32_to_keysym(ucs);
}

}  // namespace

bool TakeOverComposition() {
  Choice& choice = TheChoice();
  choice.had = qEnvironmentVariableIsSet("QT_IM_MODULE");
  choice.before = qgetenv("QT_IM_MODULE");
  const QByteArray chosen = choice.before.trimmed().toLower();
  // Qt's compose is what runs when nothing is chosen; "none" asks for no input context at all.
  choice.taken = chosen.isEmpty() || chosen == "compose" || chosen == "none";
  if (choice.taken) qputenv("QT_IM_MODULE", "none");
  return choice.taken;
}

void HandBackInputMethodChoice() {
  const Choice& choice = TheChoice();
  if (!choice.taken) return;
  if (choice.had)
    qputenv("QT_IM_MODULE", choice.before);
  else
    qunsetenv("QT_IM_MODULE");
}

bool ProgramComposes() { return TheChoice().taken; }

bool ComposeKey(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  // The platform's keys: the press as it came, and the check for a shortcut that Qt sends (as
  // its own event) before it.
  const bool platforms = type == QEvent::ShortcutOverride || (type == QEvent::KeyPress && event->spontaneous());
  if (!platforms || !receiver->isWidgetType() || !ProgramComposes()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const KeyKind kind = KindOfKey(*key);
  // Modifiers build no sequence and end none (AltGr, Shift for a capital).
  if (kind == KeyKind::Modifier) return false;
  Composer& composer = Composer::Instance();
  if (HeldAsCommand(*key) || kind == KeyKind::Command) {
    // A shortcut or command key after a dead key: the dead key is dropped, the key acts. Its
    // override check comes first, and a shortcut that acts sends no key press after it.
    composer.Drop();
    return false;
  }
  if (type == QEvent::ShortcutOverride) {
    // A letter that goes on with a sequence is typing, never a shortcut of one letter.
    if (composer.Pending() && kind == KeyKind::Character) key->accept();
    return false;
  }
  // A held key is one press: its repeats neither begin nor go on with a sequence.
  if (key->isAutoRepeat()) return false;
  const xkb_keysym_t keysym = KeysymOf(*key);
  if (keysym == XKB_KEY_NoSymbol) {
    composer.Drop();
    return false;
  }
  if (!composer.Pending() && kind != KeyKind::Composing) return false;
  if (!composer.Ready()) return false;
  if (xkb_compose_state_feed(composer.State(), keysym) == XKB_COMPOSE_FEED_IGNORED) return false;
  switch (xkb_compose_state_get_status(composer.State())) {
    case XKB_COMPOSE_COMPOSING:
      // The dead or compose key itself goes on (it types nothing); a letter in the middle of a
      // sequence types nothing either.
      return kind != KeyKind::Composing;
    case XKB_COMPOSE_COMPOSED: {
      char text[64] = {};
      xkb_compose_state_get_utf8(composer.State(), text, sizeof text);
      composer.Drop();
      Carry(*key, QString::fromUtf8(text));
      return false;
    }
    case XKB_COMPOSE_CANCELLED:
      // No character of that sequence: the dead key is dropped, the key types as it is, and a
      // dead key begins a sequence of its own.
      composer.Drop();
      if (kind == KeyKind::Composing) xkb_compose_state_feed(composer.State(), keysym);
      return false;
    case XKB_COMPOSE_NOTHING:
    default:
      return false;
  }
}

void DropComposition() { Composer::Instance().Drop(); }

}  // namespace tw
