// Dead keys and compose sequences composed by the program itself, in the one ordered path every
// key takes: the character goes where its last key goes, in the order typed.
#pragma once

class QEvent;
class QObject;

namespace tw {

/// Before the application object is made: has the program compose characters itself instead of
/// Qt's compose context (which on X11 commits a composed character while it reads the server's
/// keys, ahead of the keys queued before it and to whichever widget had the keyboard then). An
/// input method the clerk chose (QT_IM_MODULE naming one other than Qt's compose) is left to
/// compose; then the program does not. Answers whether the program composes.
bool TakeOverComposition();

/// After the application object is made: QT_IM_MODULE as it was before TakeOverComposition, so
/// the programs this one starts choose their own.
void HandBackInputMethodChoice();

/// For the application object, once the rule for questions has let `event` through to
/// `receiver`: a key press reaching a widget is fed to the composition, the program's one
/// sequence whichever widget each key reaches. The key that completes a character goes on
/// carrying that character as its text (and its code); a dead or compose key goes on as it is
/// (it types nothing); a key that ends a sequence that makes nothing goes on as it is, the dead
/// key dropped. Answers true for a key in the middle of a compose sequence: it types nothing and
/// goes no further.
/// A key with Ctrl, Alt (not AltGr) or Meta, and the check for a shortcut that comes before it,
/// drops a character being composed: the key acts as the command or shortcut it is.
bool ComposeKey(QObject* receiver, QEvent* event);

/// Whether the program composes (TakeOverComposition said so, or nothing else composes).
bool ProgramComposes();

/// Drops the character being composed, if any: the keys that began it were not taken (a wait's
/// box let them go), so the next key types as it is.
void DropComposition();

}  // namespace tw
