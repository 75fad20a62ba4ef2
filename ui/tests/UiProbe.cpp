// A library of the tests' own, loaded by the test program with dlopen as the desktop program
// loads the report library: it answers the user interface it sees.
#include "ui/UserInterface.h"

/// UI() as the library sees it.
extern "C" tw::UserInterface* LibrarysUserInterface() { return &tw::UI(); }
