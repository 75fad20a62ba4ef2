// The clerk's input while the program works on behalf of a key: it waits, in order, until that
// work is done, and then reaches where the work left the keyboard.
#pragma once

class QWidget;

namespace tw {

/// Processes the events pending now while the program is in the middle of work that a key, a
/// click or a choice started (a screen's or a list's load, what a choice does, a request, a
/// run): the windows repaint, timers and the window system's other news (focus, showing,
/// closing) are handled, and every key, click, wheel turn and composed character the clerk
/// typed meanwhile is held back, in the order typed, until the work is over, so that it reaches
/// the control the work gave the keyboard to, never the one it left. Input the window system
/// brings stays in its queue; input sent or posted another way is kept here and handed on,
/// once no such processing is under way in the event loop that runs, to the window that has
/// the keyboard then (a shortcut then acts as a shortcut), one event at a time, each after what
/// the one before it set going.
///
/// `listening`, when given and shown, is a window that hears the clerk meanwhile (a wait's box
/// with its Cancel): a key or click in it (Escape, a click on Cancel, its close button) acts at
/// once; every other is still held back. A window a work opens with an event loop of its own (a
/// question) hears the clerk as it always does.
void ProcessEventsDuringWork(QWidget* listening = nullptr);

/// Drops the input held back by ProcessEventsDuringWork and not yet handed on: for a window that
/// lets go of every key typed while it worked (a run's dialog at the end of its run).
void DropInputHeldDuringWork();

/// Whether input held back by ProcessEventsDuringWork waits to be handed on.
bool InputHeldDuringWork();

}  // namespace tw
