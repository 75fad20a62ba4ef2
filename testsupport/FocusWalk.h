// Walking a screen's focus chain from the keyboard, for the tests of tab order and keys.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

class QWidget;

namespace tw::test {

/// Gives `start` the focus (activating its window) and presses Tab `steps` times, answering
/// the objectName of the widget holding the focus after each press (a box inside a combo or
/// spin box answers its owner's name). A press that leaves the focus nowhere answers "".
QStringList TabWalk(QWidget* start, int steps);

/// The same walk with Enter (`key` Qt::Key_Enter with the keypad modifier, or Qt::Key_Return).
QStringList EnterWalk(QWidget* start, int steps, int key);

/// Makes `window` the window that keystrokes go to, shortcuts and access keys included (the
/// window system's focus window, not only the active widget).
void ActivateForKeys(QWidget* window);

/// The objectName of the widget holding the focus now ("" when none).
QString FocusName();

/// The access letters (the letter after '&', upper case) of the texts of the top-level
/// menus of `window`'s menu bar.
QStringList MenuBarLetters(QWidget* window);

/// The access letter of a caption ("&Search" answers "S"; "" when it has none).
QString AccessLetter(const QString& caption);

/// The access keys of `screen`'s buttons, check boxes, option buttons and labels that clash:
/// one that `menuLetters` (the menu bar's) holds, or one that two of them share. Each clash
/// is told as "objectName: letter"; none answers an empty list.
QStringList AccessKeyClashes(QWidget* screen, const QString& menuLetters);

}  // namespace tw::test
