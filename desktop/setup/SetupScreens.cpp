// The setup editors join the program's table of mode forms.
#include "desktop/setup/SetupScreens.h"

#include "desktop/setup/frmOPBooks.h"
#include "desktop/setup/frmOPPlates.h"
#include "desktop/setup/frmSUAllocation.h"
#include "desktop/setup/frmSUConfig.h"
#include "desktop/setup/frmSUOfficers.h"
#include "desktop/setup/frmSUOrdinances.h"
#include "desktop/shell/ModeFormTable.h"

namespace tw {

// Enters each of the six setup editors into the mode-form table under its mode number and name,
// with a factory that builds a fresh form. The table calls the factory when the form is wanted;
// registering builds nothing.
void AddSetupScreens(ModeFormTable& screens) {
  screens.Add(5, "frmSUOrdinances", [] { return new frmSUOrdinances(); });
  screens.Add(6, "frmSUConfig", [] { return new frmSUConfig(); });
  screens.Add(7, "frmSUAllocation", [] { return new frmSUAllocation(); });
  screens.Add(8, "frmSUOfficers", [] { return new frmSUOfficers(); });
  screens.Add(10, "frmOPBooks", [] { return new frmOPBooks(); });
  screens.Add(16, "frmOPPlates", [] { return new frmOPPlates(); });
}

}  // namespace tw
