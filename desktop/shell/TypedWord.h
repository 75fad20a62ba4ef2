// A word the clerk types into a drop-down or a list: the control shows what the word chooses
// while it is typed, and what the choice does waits until the word has ended.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QComboBox;
class QWidget;

namespace tw {

/// The word a clerk types into one control, and its end: one rule for every drop-down and list
/// of the program, in the application's own event handling, so it reaches every screen and
/// dialog without a line of their own.
///
/// A word is the run of typed keys (characters and blanks, and Backspace in a drop-down) that the
/// control with the keyboard takes one after another, at whatever pace the clerk types them: a
/// pause never ends a word. It ends at the clerk's own end of it: any other key (Enter, Tab, an
/// arrow, Escape, a key with Ctrl or Alt; a modifier pressed on its own is part of the typing), a
/// press of a mouse button or a turn of the wheel in the control's window, and the keyboard
/// moving from the control to another of the program's controls. The keyboard going to another
/// window (another program, or a box something running by itself put up) ends nothing: the word
/// waits, keys and clicks in that other window leave it alone, and it goes on or ends at the
/// clerk's own key or click once back. A window closed without asking takes its word with it,
/// unchosen. Whatever checks for unsaved work ends the word first (End, EndTypedWord). Only one
/// word is typed at a time: a key typed into another control ends the word before it and starts
/// its own.
///
/// Typing into a drop-down that takes no typing of its own (one that is not editable) is decided
/// here: the keys that the letter of its name lets through (clsGeneric::DropDownTakes) make the
/// word's text, and the drop-down shows the entry that text chooses (ComboTypedEntry), without a
/// signal. A text that no entry starts with chooses nothing and so changes nothing: the drop-down
/// shows the entry it held when the word began (none, if it held none), and beside it, in the box
/// itself, the sign that the text matched nothing (No entry starts with "N"). The sign stays while
/// the word is typed and after it ends, until the clerk's next key or click, or until the
/// drop-down shows another entry; Backspace back to a text that chooses takes it away. A pause goes on with the text while it still chooses an entry; after
/// one, a key with which the text would choose nothing starts the text anew (Backspace takes back
/// the text's last key). A blank that would begin the text of a drop-down
/// none of whose entries begins with one is no typing: the drop-down's list drops, as its own
/// blank does. When the word ends on another entry than it began on, the drop-down signals that
/// once, as a choice from its list does: currentIndexChanged, then activated and textActivated.
/// So what a choice does (OnComboChoice, a form's DataChange, any other connection) runs once, on
/// the entry the whole word chose, and never mid-word; a word that ends on the entry it began on
/// signals nothing. Escape ends the word without a choice: the drop-down quietly shows again the
/// entry it began on.
///
/// Typing into a list moves its current row as Qt's own type-ahead does; what a screen does on
/// that move waits for the word's end through AfterWord, so it may ask the clerk a question.
///
/// One key does one thing. The key that ends a word is handled after what the end does. When the
/// end put a prompt before the clerk (UI seam), the key is spent: a question raised at a word's
/// end never takes that key for its answer, and nothing the key would have done follows unseen.
/// When the end moved the keyboard, the key is spent too: the end did what the key would have
/// done from where it was pressed had the choice been made before it (a group that loads its list
/// hands the list the keyboard, as Enter or Tab from the drop-down would), and the key never goes
/// on to where the keyboard went, there to act a second time (open the loaded list's first row).
/// Otherwise the key does its own work where it was pressed. A mouse press or a turn of the wheel
/// that ended a word is spent on the same two grounds (what it aimed at may have changed under
/// it).
class TypedWord {
 public:
  /// Installs the rule in the application, once. It is there from the application's start in
  /// every program that links the shell; tracked controls and drop-down choices make sure of it.
  static void Install();

  /// Whether a word is being typed into `control` now.
  static bool Typing(const QWidget* control);

  /// Runs `act` when the word being typed into `control` ends, or at once when none is. A word
  /// keeps only the last act it was given and runs it once, so what a move or a choice does runs
  /// on what the whole word reached.
  static void AfterWord(QWidget& control, std::function<void()> act);

  /// Ends the word being typed, if any, now, wherever the keyboard is (what its end does runs
  /// before this returns).
  static void End();

  /// While `combo` signals the end of a word (its currentIndexChanged, activated and
  /// textActivated), the entry it showed when the word began; nothing at any other time.
  static std::optional<int> ChoiceBegan(const QComboBox& combo);

  /// The text typed into `combo` that no entry starts with, while the drop-down shows its sign
  /// (see above); empty when it shows none.
  static QString Unmatched(const QComboBox& combo);
};

}  // namespace tw
