// Alt with a key is an access key, never typing: a key that no control answers does nothing.
#pragma once

class QKeyEvent;

namespace tw {

/// Whether `event` is a key press with Alt that carries a character: Alt (with or without Shift
/// or Ctrl) and a letter, digit, blank or sign. AltGr, which types a keyboard's third
/// characters, is not Alt: a key with AltGr (the X server's level-three shift, which Qt reports
/// as the group switch, even where the keyboard's map also gives it Alt) still types.
bool IsAltCharacter(const QKeyEvent& event);

}  // namespace tw
