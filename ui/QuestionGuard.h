// A question takes only the keys a clerk pressed once it could be seen: keys typed on from the
// work before it (the rest of a word, an Enter meant for a field, a menu's letters) never answer
// it, while the letters typed into a box's field all reach the field.
#pragma once

#include <cstdint>
#include <functional>

#include <QtGlobal>

class QEvent;
class QObject;
class QWidget;

namespace tw {

/// How long the keyboard must be quiet before a question that held back a key hears the clerk:
/// a clerk's look at the screen. Longer than the gap between two keys of any clerk who types
/// without looking up (65 to 700 ms a key), so typing on at any such pace never answers,
/// however long the stream runs.
inline constexpr int kClerksLookMsecs = 1000;

/// Puts `question` (a message box, an input or password box, the program's message form) under
/// the one rule for questions, for as long as it lives.
///
/// Keys typed on: a key is typed on when it comes before the question has been shown, drawn and
/// given the keyboard, or within the keyboard interval (QApplication::keyboardInputInterval)
/// after that; or within a clerk's look (kClerksLookMsecs) of the key before it in such a
/// stream. A stream also begins with the clerk's own typing when the question appeared within a
/// clerk's look of the program's last key: the question came while the clerk was typing, and
/// waits for the clerk to stop.
///
/// Keys and the question's showing are measured by one clock, the display's: a key's own time
/// where it carries one (the X server's milliseconds), else the key clock's (KeyClockNow) when
/// it comes; the question's showing by the key clock when the clerk could first see it (on an
/// X server, by the server's time of a request the program makes then), so a busy program that
/// hears keys late neither makes keys typed on answer nor drops the clerk's answer.
///
/// While keys are typed on, those that would answer or close the question do nothing (press,
/// release, shortcut override, access key): Enter, Escape, Tab, Space or Enter on a button, Alt
/// with a button's letter, a message box's Y or N, and every other key that is not the field's;
/// nor does such a key that comes to any other window of the program meanwhile. The keys of the
/// field with the keyboard always reach it, from the window's first showing, and count as part
/// of the stream: in a text field (a line box, a spin or date box, an editable drop-down, a
/// multi-line box) every character a keyboard layout types (AltGr's too), the dead and compose
/// keys that build one, Backspace, Delete and the keys that move in or edit the text; in a list,
/// the calendar or a drop-down that takes no text, the characters that search it. Keys are read
/// as KeyKind.h reads them for every key rule. A modifier pressed on its own is no key of a
/// stream and is never held back; an input method's text always reaches the field.
/// But once a key of the stream that is not the field's has been held back (Tab, Enter, Alt with
/// a letter, ...; not a modifier pressed alone), the rest of the stream is held back too, the
/// field's keys included: a held-back key is never turned into another (Tab then Space never
/// types a blank), and the field keeps only the text typed before it. Every key held back starts
/// the look again, however long the question has been in sight: a clerk who presses again and
/// again, seeing that it holds keys back, is heard at the first key after a look.
///
/// A key the keyboard repeats while the clerk holds it down (KeyKind.h: IsRepeatedKey, by the X
/// server's own account) is one press: its repeats never answer, press a button or end a look,
/// nor act in any window or screen of the program, under the rule or not, but where its press
/// went: the widget that had the keyboard when it was pressed, and only until a window of the
/// program opens or closes or a page of one turns (a question answered, a window's act): the
/// rest of the held key is nothing anywhere, the main window's screens included, and the next
/// press of the key after its release acts at once. There, its repeats act only where the key
/// repeats by its nature: a character, Backspace and Delete in a text box; the arrows in a text
/// box, a list, a table, the calendar, a drop-down, a menu, a scrolled view or a window that
/// takes the keys itself, no control of it having the keyboard (the preview), with Shift or Ctrl
/// too; Page Up and Page Down in a list, the calendar, a spin box or a multi-line box.
/// Every other key held is one press wherever it is held: Enter, Escape, Tab, Space off a text
/// box, Home and End, function keys, page turns, access keys and shortcuts. While a question
/// holds keys back, repeats are part of the stream (they start the look again), and only the
/// field with the keyboard takes the held key's own repeats, as long as it takes the stream; once
/// the question hears the clerk, the held key's rule alone decides, whatever the stream before
/// held back.
///
/// While it holds keys back, a question's buttons (a message, input or password box, the
/// program's message form: those put under the rule by GuardQuestion) are unavailable (disabled,
/// so they look it); a window under the rule only because it opened over the work has its
/// buttons dimmed instead (still there for the mouse, the focus where the window put it, and
/// what the window makes of them meanwhile standing), except a progress box's one button (the
/// one button of a window with no field: its Cancel), which stays at hand;
/// they become available (undimmed), with the keyboard focus and the default button where they
/// were, the moment a key would be heard (a timer to that moment), and unavailable again should
/// a key typed on before that moment come late. A box's field stays usable throughout. Keys
/// held back are dropped, never kept to act later.
///
/// The first key after the stream (or, when the question appeared with the keyboard quiet and
/// nothing came within the keyboard interval of its showing, the first key after that) reaches
/// the question as usual, and so does every key after it: the clerk's Y, N, Enter, Escape, Alt
/// with a button's letter, or Tab then Space, answer it at once. Gaps between keys are measured
/// by the display's own key times where both keys carry one (keys held back by a busy program
/// keep the gaps the clerk typed), else by when they came. Guarding a question twice is once.
void GuardQuestion(QWidget& question);

/// Puts `window` under the rule afresh as it shows (the application does so for every modal
/// window and dialog of the program, GuardedApplication.h): what the rule knew of an earlier
/// showing of the same window goes, and keys typed on into this showing are held back as into a
/// new question; but a window marked by OneQuestionAcrossShowings keeps what the rule knew.
void GuardQuestionAsItShows(QWidget& window);

/// `window`, under the rule, now shows a page the clerk has not seen: a step of a wizard, a
/// panel or tab shown in place of another, whatever changes what the window's keys do. It is a
/// new showing of the window to the rule: keys typed on from the page before (the Enter that
/// turned it among them) are held back as from a new window, until a look after the last of
/// them; the clerk who looks at the page is heard at once. The rule finds a page by itself as it
/// shows in a window in sight: a page of a stacked widget (a tab's page too), or a panel that
/// lies directly in the window and holds a control that takes the keyboard (the payment
/// wizard's steps); a window whose keys change some other way calls this. Nothing for a window
/// marked by OneQuestionAcrossShowings, or one not yet seen.
void PageShown(QWidget& window);

/// Marks `window` as one question for as long as it lives, however often the program shows it
/// again to draw it anew (the preview, shown afresh for every page it turns to): a showing after
/// the first is no new question, and a preview that heard the clerk's Page Down hears the next.
void OneQuestionAcrossShowings(QWidget& window);

/// `window`, under the rule, hears the clerk from now on, as after a look: the keys typed for it
/// while the work that opened it ran, which it takes once it shows (ProcessEventsDuringWork), are
/// the clerk's own presses, typed for this window, and so is every key of the stream after them
/// (the preview of a report's first run turns its pages by the page turns typed meanwhile).
/// Nothing for a window not under the rule.
void HearsTheClerkNow(QWidget& window);

/// Whether `question` is under the rule (GuardQuestion).
bool IsGuardedQuestion(const QWidget* question);

/// Whether `window` asks the clerk or tells the clerk something (a message, input or password
/// box, the program's message form: put under the rule by GuardQuestion), as against a window
/// under the rule only because it opened over the work (GuardQuestionAsItShows).
bool IsAsking(const QWidget* window);

/// Whether a key pressed now would reach the guarded question that is open above the program's
/// windows, or else has the keyboard, as the clerk's own key (one that answers it): it has
/// been seen for the keyboard interval and no stream of typed-on keys goes on, or a key has
/// reached it already. True when no guarded question is open. Tests wait for this before they
/// answer a question as a clerk who has read it, instead of waiting a fixed time.
bool QuestionHearsKeys();

/// The same for one guarded question; true for a widget that is not one.
bool QuestionHearsKeys(const QWidget* question);

/// The key clock, in the display's milliseconds: the time given to a key that carries none and
/// to a question's showing. The display's own (on an X server, its time as of the last time
/// the program learnt it, run on by the program's monotonic clock), else the program's
/// monotonic clock; or the clock a test set (SetKeyClock).
quint64 KeyClockNow();

/// Sets the key clock to `clock` (tests drive it, and stamp keys by it); an empty function
/// gives back the display's own. Every guarded question looks again at once.
void SetKeyClock(std::function<quint64()> clock);

/// For a test: the key clock has moved on (a clock set by SetKeyClock that a test drives):
/// every guarded question looks again at once, as its own timer would have it at that moment.
void KeyClockMoved();

/// How many keys the rule has swallowed since the program started (each press, release and
/// shortcut override counts once).
uint64_t KeysSwallowedByQuestions();

/// For the application object, before it delivers any event: notes each key the clerk presses
/// (for the questions that appear while the clerk types) and answers true when `event` is a key
/// that the rule swallows; the event is then accepted and must not be delivered to anything.
bool SwallowedByQuestionRule(QObject* receiver, QEvent* event);

/// Whether `widget` is a window of its own to the clerk: a top-level window that is no menu,
/// drop-down list, tool tip, splash screen or sub-window.
bool IsClerksWindow(const QWidget& widget);

/// For the application object, before it delivers any event: a window of the program (not a
/// menu, drop-down list or tool tip) that shows or closes ends what the key held down does (its
/// repeats are nothing from then on).
void NoteWindowShownOrClosed(QObject* receiver, const QEvent* event);

/// For the application object, after it delivered an event: notes the moment a guarded question
/// has been shown, drawn and given the keyboard.
void NoteQuestionShown(QObject* receiver, const QEvent* event);

}  // namespace tw
