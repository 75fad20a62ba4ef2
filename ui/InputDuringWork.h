// The clerk's input while the program works on behalf of a key: it waits, in order, until that
// work is done, and then reaches where the work left the keyboard.
#pragma once

class QWidget;

namespace tw {

/// What becomes of the clerk's input, while the program works, that is not the listening
/// window's own.
enum class OtherInput {
  /// Held back until the work is done, as when no window listens.
  Held,
  /// Held back when it was typed before the listening window could be seen, dropped when typed
  /// since: a wait's box, which says that keys typed while it shows are not taken. The moment it
  /// could be seen is when the program found it shown and drawn, on the display's clock (on an
  /// X server the server's own time, asked then, so that a key pressed a moment before and read
  /// a moment after is still held); an input's moment is its own time where it carries one,
  /// else when it comes. A dead key dropped so takes the character it began with it.
  DroppedOnceSeen,
  /// Held back, as Held, except Escape pressed in any of the program's windows once the
  /// listening window could be seen (measured as for DroppedOnceSeen) and a clerk's look
  /// (kClerksLookMsecs) after the clerk's key before it: that Escape is the listening window's,
  /// typed where the clerk's keyboard happened to be, and reaches it as the clerk's answer to it
  /// (a question's rule still decides whether the clerk could have read it); the key's repeats
  /// and its release reach nothing. An Escape typed on among other keys stays theirs, held back.
  /// A progress box that takes no keyboard (a print's) so stops its work by the keyboard.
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
/// Input is held for the window of the event loop the work ran in. A modal box that opens with a
/// loop of its own once the work is over, before the input is handed on (the words a wait's
/// end says, a question after a save that waited), hears only what the clerk types once it
/// shows; the held input waits, in order, until that box has closed and goes to the screen it
/// was typed for. A window the input was typed into that opens a loop of its own (the preview,
/// shown afresh for each page) takes it there; and a window that a held key itself opens, with
/// no work between (a question that key asks), takes the input typed after that key.
///
/// `listening`, when given and shown, is a window that hears the clerk meanwhile (a wait's box
/// with its Cancel): a key or click in it (Escape, a click on Cancel, its close button) acts at
/// once; every other is held back or dropped as `others` says, in order with the rest. Without
/// one, the innermost window that hears the clerk through the work (HearsDuringWork) listens,
/// its other input held back. A window a work opens with an event loop of its own (a question)
/// hears the clerk as it always does.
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

/// Drops the input held back by ProcessEventsDuringWork for the event loop that runs now (or a
/// deeper one) and not yet handed on: for a window that lets go of every key typed while it
/// worked (a run's dialog at the end of its run). What waits for a window beneath it stays.
void DropInputHeldDuringWork();

/// Whether input held back by ProcessEventsDuringWork waits to be handed on.
bool InputHeldDuringWork();

}  // namespace tw
