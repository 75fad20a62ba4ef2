// Enter as Tab: the forms whose fields a clerk fills from the keyboard move on at Enter.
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

/// When `event` is a key press of Enter (IsEnterPress), moves the focus on to the next field as
/// Tab does (through the user-interface seam) and answers true: the caller's event filter
/// then eats the event. Answers false for every other event.
bool MoveOnAtEnter(QEvent* event);

/// Enter on a screen with a list of rows: on `list` (or its viewport) it runs `open`, which
/// opens the selected row (or does nothing where the list opens nothing); anywhere else it
/// moves on as MoveOnAtEnter does. Answers true when the event was Enter (swallowed).
bool OpenOrMoveOnAtEnter(QObject* watched, QEvent* event, const QWidget* list, const std::function<void()>& open);

}  // namespace tw
