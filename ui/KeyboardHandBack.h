// Where the keyboard goes when one of the program's windows closes.
#pragma once

class QApplication;
class QWidget;

namespace tw {

/// Called as a window of the program closes (`closed`: a dialog, a message box, the preview,
/// the report's progress box): the window beneath takes the keyboard, and the program sends
/// the keys where the display sends them. The window beneath is the modal window still open,
/// else the window `closed` belongs to, else the program's shown window.
///
/// Under X11 the window manager moves the input focus on its own time. When it gives the
/// focus to a window that a modal window blocks, Qt passes the focus on to the modal window;
/// when that window is gone by the time the manager hears of it, the X server keeps the focus
/// where it was and tells Qt nothing more: Qt has no active window, or a hidden one, and every
/// key goes nowhere until a click. So the display is asked where its focus is: on a shown
/// window of the program that nothing blocks, Qt is told of it as the server would have told
/// it; anywhere else (nowhere, a closed window, a blocked one) the window beneath is activated
/// through the window manager, whose answer reaches Qt as usual, unless the manager names
/// another program's window as the active one (the clerk went there meanwhile). Elsewhere
/// than X11 nothing needs doing.
void HandKeyboardBack(QWidget* closed);

/// From now on, when Qt takes a window of the program that is no longer shown for the one
/// with the focus (a focus event the window manager sent for a window that has closed since,
/// as happens when a window shows and closes faster than the manager answers), the keyboard is
/// handed back as above, so keys never go to a closed window.
void KeepKeysOnShownWindows(QApplication& app);

}  // namespace tw
