// What a key is, decided in one place for every key rule of the program (the question rule, the
// typed word, access keys): a modifier on its own, part of a character being composed, a
// character typed, or a command key.
#pragma once

#include <QString>

class QGuiApplication;
class QKeyEvent;

namespace tw {

/// What one key press (or release) is.
enum class KeyKind {
  /// A modifier pressed or let go on its own: Shift, Ctrl, Alt, AltGr (the X server's
  /// ISO_Level3_Shift and Mode_switch), Meta, Super, Hyper and the locks. No key of a stream of
  /// typing: it types nothing, answers nothing and ends nothing.
  Modifier,
  /// A dead key or the compose key: the first part of a character the keyboard is composing.
  /// It types nothing yet; the character comes with a later key or an input method's text.
  Composing,
  /// A key that types its text: a letter, digit, blank or sign, with or without Shift, the
  /// keypad or AltGr (which on X11 Qt reports as the group switch, sometimes with Alt as well).
  /// Never with Ctrl or Meta, nor with Alt alone (an access key).
  Character,
  /// Every other key: Enter, Escape, Tab, Backspace, Delete, arrows, function keys, and any key
  /// held with Ctrl, Meta or Alt (a command, a shortcut, an access key).
  Command,
};

/// What `key` is (see KeyKind). A key with no key code and no text (a key the keyboard map does
/// not know) counts as a modifier: it types and answers nothing.
KeyKind KindOfKey(const QKeyEvent& key);

/// The text `key` types when it is a Character, else an empty string.
QString TypedText(const QKeyEvent& key);

/// Whether `key` is a press of Alt (without AltGr) with a character: an access key.
bool IsAccessKey(const QKeyEvent& key);

/// Whether `key` (a press or its shortcut override) is one the keyboard repeats because the
/// clerk holds the key down, rather than a press of its own: by the X server's own account
/// (KnowHeldKeysByTheServer) where it has one for the press, a press of a key the server has not
/// let go since it pressed it; else by Qt's flag. Qt flags a repeat only when it finds the
/// repeat's press already queued behind a release the server sent at the same time, which a busy
/// program has often not yet read, and which, where the server sends repeats without releases,
/// is a new press typed straight on after the release.
bool IsRepeatedKey(const QKeyEvent& key);

/// From now on, on an X server: the server sends a key held down as its first press, the
/// presses it repeats, and one release when the clerk lets go (the keyboard extension's
/// detectable auto-repeat, asked for the program's own connection), and every key the server
/// sends is noted, in the server's order, before the program hears it, so that IsRepeatedKey
/// knows each repeat by the server's account however late the program hears it. Where the
/// server does not grant that, a press that comes with a release of the same key at the same
/// server time is the repeat. A key whose release never reached the program (the keyboard went
/// to another program meanwhile) is down no longer once the server's repeat delay has passed
/// twice without a repeat; nor is one the server finds up when a window of the program next
/// takes the keyboard (let go as the window it was pressed in closed, before the next window
/// had the keyboard), from that moment in the server's order of keys. Elsewhere than on an X
/// server nothing is done.
void KnowHeldKeysByTheServer(QGuiApplication& app);

}  // namespace tw
