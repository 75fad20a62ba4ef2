// Text that an input method the clerk chose (ibus, fcitx) commits: it takes the one ordered
// path the keys take, so it lands where the keys typed around it land.
#pragma once

class QEvent;
class QObject;

namespace tw {

/// For the application object, before any key rule hears `event`: when an input method the
/// clerk chose composes (not the program, ProgramComposes), its committed text comes as an
/// input method event sent at once to whatever has the keyboard when the input method answers,
/// while the keys it let through come back later in the window system's queue; typed on while a
/// box opens or the program is busy, the text would overtake the keys before it and land in the
/// screen behind the box. Here a commit (text, no text being composed) is put in that queue
/// instead, as a key that carries the text, behind the keys already there: it then reaches the
/// box the keys before it opened, is held during work with them, and is heard by every key rule
/// as a typed character. The receiver is told only that nothing is being composed any more.
/// Answers true when `event` was taken so; anything else (text being composed, a commit that
/// replaces text, the program's own composing) goes on as it came.
bool QueueInputMethodText(QObject* receiver, QEvent* event);

}  // namespace tw
