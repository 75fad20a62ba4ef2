// Keys the clerk types on while a box opens reach the box: none is lost between the box's showing
// and the window manager giving it the keyboard.
#pragma once

class QApplication;
class QEvent;
class QObject;

namespace tw {

/// From now on, under X11: every key press and release the X server sends to a window of the
/// program that a modal window of the program blocks (the box opened, but the window manager has
/// not yet given it the keyboard, or never does) reaches that modal window instead, in the order
/// typed, from the key that opened it on, however long the manager takes. Qt would drop such
/// keys before the program saw them. Keys held for the box come before any later key, whichever
/// window the server sends that to; each keeps the display's time of its typing, so the rule for
/// questions (QuestionGuard.h) reads the gaps the clerk typed. Keys already on their way to a
/// window when a box opens over it are sent on to the box too.
///
/// To that end Qt is told, ahead of the window manager, that the box has the keyboard (a
/// focus event marked as this rule's, IsFocusToldToOpeningBox). Elsewhere than X11 nothing
/// needs doing: the platform gives a modal window the keyboard as it shows.
void SendKeysToOpeningBoxes(QApplication& app);

/// For the application object, before the rule for questions decides on `event`: notes each key
/// the program hears and each modal window that shows, so that keys Qt took in for a window before
/// a box opened over it, and would drop there, go on to the box.
void NoteKeysReachingProgram(QObject* receiver, const QEvent* event);

/// Whether `xcbFocusIn` (an xcb_focus_in_event_t) is a focus event this rule sent to tell Qt
/// that an opening box has the keyboard: it must reach Qt whatever the X server's focus is.
bool IsFocusToldToOpeningBox(const void* xcbFocusIn);

}  // namespace tw
