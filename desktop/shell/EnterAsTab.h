// Enter as Tab: the forms whose fields a clerk fills from the keyboard move on at Enter.
#pragma once

class QEvent;

namespace tw {

/// When `event` is a key press of Enter or Return, moves the focus on to the next field as
/// Tab does (through the user-interface seam) and answers true: the caller's event filter
/// then eats the event. Answers false for every other event.
bool MoveOnAtEnter(QEvent* event);

}  // namespace tw
