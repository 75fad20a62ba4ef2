// The tests' library that answers the user interface it sees.
#include "desktop/shell/ui/tests/UiProbe.h"

#include "desktop/shell/ui/UserInterface.h"

namespace tw::test {

UserInterface* LibrarysUserInterface() { return &UI(); }

}  // namespace tw::test
