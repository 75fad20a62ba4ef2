// Alt with a key types nothing.
#include "ui/AltKeys.h"

#include <QKeyEvent>

namespace tw {

bool IsAltCharacter(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::GroupSwitchModifier)) return false;
  const QString text = event.text();
  if (text.isEmpty()) return false;
  // Control characters (Enter, Tab, Escape, Backspace) type nothing anyway and stay the keys'.
  const QChar first = text.front();
  return first.isPrint() || first.category() == QChar::Other_PrivateUse || first.isHighSurrogate();
}

}  // namespace tw
