// The setup editors join the program's table of mode forms.
#include "desktop/setup/SetupScreens.h"

#include "desktop/setup/frmSUAllocation.h"
#include "desktop/shell/ModeFormTable.h"

namespace tw {

void AddSetupScreens(ModeFormTable& screens) {
  screens.Add(7, "frmSUAllocation", [] { return new frmSUAllocation(); });
}

}  // namespace tw
