// A question takes only the keys a clerk pressed once it could be seen: keys typed on from the
// work before it (the rest of a word, an Enter meant for a field, a menu's letters) do nothing.
#pragma once

#include <cstdint>

class QEvent;
class QObject;
class QWidget;

namespace tw {

/// Puts `question` (a message box, an input or password box, the program's message form) under
/// the one rule for questions, for as long as it lives. Until the question has been shown, drawn
/// and given the keyboard, and then for the keyboard interval (QApplication::keyboardInputInterval),
/// every key (press, release, shortcut override, access key) that comes to it does nothing, nor
/// does a key that comes to any other window of the program meanwhile; so does each key that
/// comes within that interval of a key so swallowed, so a stream of typed-ahead keys is swallowed
/// to its end, however long it goes on. The first key pressed after such a pause reaches the
/// question as usual, and so does every key after it: the clerk's Y, N, Enter, Escape, Alt with
/// a button's letter, or Tab then Space, answer it at once. Guarding a question twice is once.
void GuardQuestion(QWidget& question);

/// Whether `question` is under the rule (GuardQuestion).
bool IsGuardedQuestion(const QWidget* question);

/// Whether a key pressed now would reach the guarded question that is open above the program's
/// windows, or else has the keyboard, as the clerk's own key: it has been seen for the keyboard
/// interval and no key swallowed within the interval, or a key has reached it already. True
/// when no guarded question is open. Tests wait for this before they answer a question as a clerk who has read
/// it, instead of waiting a fixed time.
bool QuestionHearsKeys();

/// The same for one guarded question; true for a widget that is not one.
bool QuestionHearsKeys(const QWidget* question);

/// How many keys the rule has swallowed since the program started (each press, release and
/// shortcut override counts once).
uint64_t KeysSwallowedByQuestions();

/// For the application object, before it delivers any event: answers true when `event` is a key
/// that the rule swallows; the event is then accepted and must not be delivered to anything.
bool SwallowedByQuestionRule(QObject* receiver, QEvent* event);

/// For the application object, after it delivered an event: notes the moment a guarded question
/// has been shown, drawn and given the keyboard.
void NoteQuestionShown(QObject* receiver, const QEvent* event);

}  // namespace tw
