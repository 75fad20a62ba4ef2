// One reading of every key for all the key rules of the program.
#include "ui/KeyKind.h"

#include <QKeyEvent>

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

}  // namespace tw
