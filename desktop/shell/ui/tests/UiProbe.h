// A library of the tests' own, loaded beside the test program as the report library is beside
// the desktop program: it answers the user interface it sees.
#pragma once

namespace tw {
class UserInterface;
}

namespace tw::test {

/// UI() as the library sees it.
UserInterface* LibrarysUserInterface();

}  // namespace tw::test
