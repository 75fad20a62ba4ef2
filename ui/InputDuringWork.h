// The clerk's input while the program works on behalf of a key: it waits, in order, until that
// work is done, and then reaches where the work left the keyboard.
#pragma once

class QEvent;
class QObject;
class QString;
class QWidget;

namespace tw {

/// What becomes of the clerk's input, while the program works, that is not the listening
/// window's own.
enum class OtherInput {
  /// Held back until the work is done, as when no window listens.
  Held,
  /// Held back, as Held, except the listening window's Cancel pressed in any of the program's
  /// windows once the listening window could be seen and a clerk's look (kClerksLookMsecs)
  /// after the clerk's key before it: Escape, or Alt with the letter of one of its buttons (the
  /// Cancel's C). That key is the listening window's, typed where the clerk's keyboard happened
  /// to be, and reaches it as the clerk's answer to it (a question's rule still decides whether
  /// the clerk could have read it); the key's repeats and its release reach nothing. An Escape
  /// or Alt+C typed on among other keys stays theirs, held back. The moment the window could be
  /// seen is when the program found it shown and drawn, on the display's clock (on an X server
  /// the server's own time, asked then, so that a key pressed a moment before and read a moment
  /// after is typed on); a key's moment is its own time where it carries one, else when it
  /// comes. A box that takes no keyboard (a wait's, a print's) so stops its work by the keyboard.
  HeldButEscape,
};

/// Processes the events pending now while the program is in the middle of work that a key, a
/// click or a choice started (a screen's or a list's load, what a choice does, a request, a
/// run): the windows repaint, timers and the window system's other news (focus, showing,
/// closing) are handled, and every key, click, wheel turn and composed character the clerk
/// typed meanwhile is held back, in the order typed, until the work is over, so that it reaches
/// the control the work gave the keyboard to, never the one it left. Input the window system
/// brings stays in its queue; input sent or posted another way is kept here and handed on,
/// once no such processing is under way in the event loop that runs, to the window that has
/// the keyboard then (a shortcut then acts as a shortcut), one event at a time, each after what
/// the one before it set going. Each acts as the same key typed then would: once, in the
/// widget with the keyboard (a Tab or an Enter moves one field, a letter types once, a
/// shortcut acts once), going on to the widgets around it only when that widget lets it go.
///
/// Input is held for the window of the event loop the work ran in, and a window that opens over
/// it before it is handed on decides what becomes of it. A window the work opens (the preview of
/// a report's run, a dialog a slow screen opens) is where the input would have gone had the work
/// taken no time: it takes it, in its own loop, once it has the keyboard, each key as the clerk's
/// own press typed for it (never as a key typed on into a window the clerk had not seen: the
/// page turns typed during a report's first run turn the preview's pages, and an Escape after
/// them closes it), and it hears the clerk from the first such press on. A box that
/// asks or tells (a message, input or password box, the program's message form: the words a
/// wait's end says, a failure's, a question the clerk did not see coming) means the work did not
/// end as the keys after it assumed: every key held is dropped, a dead key with what it began,
/// none acts in the box or in the screen beneath, and the box's words say how many keys typed
/// meanwhile were not taken. A window the key being handed on opens itself, with no work between
/// (a question that key asks), takes the input typed after that key; a window the input was
/// typed into that opens a loop of its own (the preview, shown afresh for each page) takes it
/// there.
///
/// `listening`, when given and shown, is a window that hears the clerk meanwhile (a run dialog
/// that waits, a wait's box with its Cancel): a key or click in it acts at once; every other is
/// held back, in order with the rest. Under HeldButEscape (a box whose only key is its Cancel)
/// only a click in it and its Cancel's keys typed into it act at once: every other key typed
/// into it is held back for the window beneath it, and its Cancel pressed elsewhere after a look
/// reaches it. Without one, the innermost window that hears the clerk through the work
/// (HearsDuringWork) listens, its other input held back. A window a work opens with an event
/// loop of its own (a question) hears the clerk as it always does.
void ProcessEventsDuringWork(QWidget* listening = nullptr, OtherInput others = OtherInput::Held);

/// For as long as it lives, `window` (while shown) hears the clerk through every processing of
/// events during work that names no listening window of its own, such as the repaints of the
/// first moments of a statement's wait for another program's lock: a run dialog that says it
/// waits hears its Cancel (Escape, a click, its close button) at once, however the wait lets
/// events run, and the rest of the clerk's input is held back as ever.
class HearsDuringWork {
 public:
  explicit HearsDuringWork(QWidget* window);
  ~HearsDuringWork();
  HearsDuringWork(const HearsDuringWork&) = delete;
  HearsDuringWork& operator=(const HearsDuringWork&) = delete;
};

/// Before `window` (a top-level window the program shows for its own work and that blocks
/// nothing, such as a wait's box or a progress box) shows: it stands above the window in use
/// (the modal window open, else the active one), so that a modal window never blocks its
/// Cancel, without taking that window's enabled state or life as a child would.
void StandAboveWindowInUse(QWidget& window);

/// "N keys typed meanwhile were not taken." ("1 key ... was not taken.").
QString KeysNotTakenWords(int keys);

/// Before a box that asks or tells shows `words` (a message, input or password box): unless the
/// key being handed on opens it itself, drops every key held by ProcessEventsDuringWork, as the
/// box would as it shows, and answers `words` with "\n\n" and KeysNotTakenWords added when
/// any key the clerk pressed was dropped; else `words` unchanged.
QString TellingKeysNotTaken(const QString& words);

/// For the application object, before it delivers any event: a key the window system brings to
/// a window of the program that has closed, or whose button the key before pressed with its
/// click still to come (typed on just after the key that answered it, such as the Tab after the
/// y that answers a question, before the window closes or the window system moves the keyboard)
/// is held, and handed on in order with the keys after it, where the keyboard is once the event
/// loop the window closed in has ended and the work the closing set going is over (the screen
/// the answer opens); answers true for such a key, which is then not to be delivered. A modal
/// window that closes is noted as it closes.
bool HeldForAClosedWindow(QObject* receiver, QEvent* event);

/// Drops the input held back by ProcessEventsDuringWork for the event loop that runs now (or a
/// deeper one) and not yet handed on: for a window that lets go of every key typed while it
/// worked (a run's dialog at the end of its run). What waits for a window beneath it stays.
void DropInputHeldDuringWork();

/// Whether input held back by ProcessEventsDuringWork waits to be handed on.
bool InputHeldDuringWork();

}  // namespace tw
