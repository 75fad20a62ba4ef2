// Enter as Tab: the forms whose fields a clerk fills from the keyboard move on at Enter, and
// a push button with the focus takes Enter as a press on every screen and dialog.
#pragma once

#include <functional>

class QEvent;
class QObject;
class QWidget;

namespace tw {

/// Whether `event` is a key press of Enter: the main keyboard's Return or the numeric
/// keypad's Enter, with no modifier but the keypad's own (Shift, Ctrl or Alt with Enter are
/// other keystrokes and pass).
bool IsEnterPress(const QEvent* event);

/// When `event` is Enter (IsEnterPress) and `target` is a push button (any button but a check
/// box or an option button) that has the focus and is on, presses it as a click does and
/// answers true: the caller's event filter then eats the event. Answers false otherwise.
bool PressButtonAtEnter(QObject* target, const QEvent* event);

/// When `event` is a key press of Enter (IsEnterPress), moves the focus on to the next field as
/// Tab does (through the user-interface seam) and answers true: the caller's event filter
/// then eats the event. A push button with the focus is pressed instead (PressButtonAtEnter).
/// Answers false for every other event.
bool MoveOnAtEnter(QEvent* event);

/// Enter on a screen with a list of rows: on `list` (or its viewport) it runs `open`, which
/// opens the selected row (or does nothing where the list opens nothing); on a push button it
/// presses it; anywhere else it moves on as MoveOnAtEnter does. Answers true when the event
/// was Enter (swallowed).
bool OpenOrMoveOnAtEnter(QObject* watched, QEvent* event, const QWidget* list, const std::function<void()>& open);

/// Makes Enter press the focused push button in every window of the program, before any
/// form's own key handling sees it (a dialog's button that is not its default one included).
/// The filter lives as long as `owner`.
void PressButtonsAtEnter(QObject& owner);

}  // namespace tw
