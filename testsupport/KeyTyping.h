// Typing as a clerk does: key sequences written as the README and the menus write them
// ("Alt+S, U", "Ctrl+N", "Alt+O, Down ×2, Enter"), pressed as real key events on whatever
// holds the keyboard (an open menu, else the focused widget).
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tw::test {

/// The widget that takes the next keystroke: the open menu or drop-down list, else the control
/// with the keyboard in a modal window that has shown (a question box, an input box, a dialog,
/// ScriptedUser's AnsweredByKeys), which is made the active window first if the platform has not
/// yet made it so, as the program's X path tells Qt ahead of the window manager
/// (KeysToOpeningBox.h), else the widget with the focus, else the active window (nullptr when
/// there is none).
QWidget* KeyTarget();

/// Presses one written key ("Tab", "Enter", "Down", "Alt+S", "Ctrl+O", "U", "Space", ...) on
/// KeyTarget(). Answers false, pressing nothing, for a key it cannot read or when nothing
/// takes keys.
bool PressKey(const QString& key);

/// Presses each key of a written sequence, the keys separated by ", " and a key repeated
/// with " ×n" ("Down ×2"). Answers the keys it could not press (empty when all went).
QStringList PressKeys(const QString& keys);

/// Types `text` on KeyTarget(), one key event a character. A list view takes letters as Qt's
/// keyboard search, which joins the letters typed within QApplication::keyboardInputInterval():
/// the text starts a search of its own, as a clerk's word typed after a pause does, not one
/// joined to the letters typed before. A drop-down that takes no typing of its own instead
/// gathers what was typed since it took the keyboard (TypedWord): type into it after the keyboard
/// came to it. Either way the text is a word whose choice acts once the clerk ends it (the next
/// key such as Enter or Tab, a click, the keyboard leaving; never a pause), not while it is typed.
/// With TARNWICK_SLOW_TYPING set in the environment every typing first pauses past that
/// interval, as a slow clerk or a loaded machine does.
void TypeText(const QString& text);

/// Whether TARNWICK_SLOW_TYPING asks for a pause past the keyboard interval before each typing.
bool SlowTyping();

/// Waits as a clerk who looks at what shows before pressing on: until a key pressed now would be
/// heard by the window or page that has the keyboard (QuestionGuard.h: a window or a page of
/// one that the clerk has not yet seen holds back the keys typed on into it for a look). At
/// most ten seconds; answers whether it would be heard. At once when it would already.
bool LookAtTheScreen();

}  // namespace tw::test
