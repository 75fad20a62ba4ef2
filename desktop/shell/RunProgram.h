// The desktop program's run, once start-up (Main) has brought it up: the main window's event
// loop, and the program's end with its main window.
#pragma once

namespace tw {

/// Runs the program that Main brought up in the main window's event loop until the main window
/// is closed for good (its unload releases the program's objects, ShutDown); the program then
/// ends, whatever other window is still on the screen. Its single-instance lock is held until
/// then, past the window's unload: no second copy starts while this one still runs. Answers the
/// program's exit status (1 when Main brought up no main window).
int RunProgram();

}  // namespace tw
