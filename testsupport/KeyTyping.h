// Typing as a clerk does: key sequences written as the README and the menus write them
// ("Alt+S, U", "Ctrl+N", "Alt+O, Down ×2, Enter"), pressed as real key events on whatever
// holds the keyboard (an open menu, else the focused widget).
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tw::test {

/// The widget that takes the next keystroke: the open menu or drop-down list, else the
/// widget with the focus, else the active window (nullptr when there is none).
QWidget* KeyTarget();

/// Presses one written key ("Tab", "Enter", "Down", "Alt+S", "Ctrl+O", "U", "Space", ...) on
/// KeyTarget(). Answers false, pressing nothing, for a key it cannot read or when nothing
/// takes keys.
bool PressKey(const QString& key);

/// Presses each key of a written sequence, the keys separated by ", " and a key repeated
/// with " ×n" ("Down ×2"). Answers the keys it could not press (empty when all went).
QStringList PressKeys(const QString& keys);

/// Types `text` on KeyTarget(), one key event a character.
void TypeText(const QString& text);

}  // namespace tw::test
