// Input method commits queued as keys, in the order the input method answered.
#include "ui/InputMethodText.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "ui/ComposedKeys.h"
#include "ui/QuestionGuard.h"

namespace tw {

bool QueueInputMethodText(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::InputMethod || ProgramComposes()) return false;
  auto* input = static_cast<QInputMethodEvent*>(event);
  // Only a plain commit: composing text shows where it is composed, and a commit that replaces
  // text around the cursor belongs to the field it was asked of.
  if (input->commitString().isEmpty() || !input->preeditString().isEmpty() || input->replacementLength() != 0 ||
      !input->attributes().isEmpty())
    return false;
  QWindow* window = QGuiApplication::focusWindow();
  if (!window) return false;
  // The field may still show what was being composed: it is told that ended.
  QInputMethodEvent ended;
  QCoreApplication::sendEvent(receiver, &ended);
  // A key with no code and no modifier of its own: it types its text and is no shortcut, button
  // or answer key, whatever the clerk holds down as the input method answers. It is pressed only:
  // a release would make it look, to the rule for held keys, like the next press of the same key.
  QWindowSystemInterface::handleExtendedKeyEvent(window, static_cast<ulong>(KeyClockNow()), QEvent::KeyPress,
                                                 Qt::Key_unknown, Qt::NoModifier, 0, 0, 0, input->commitString());
  event->accept();
  return true;
}

}  // namespace tw
