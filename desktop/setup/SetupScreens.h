// The setup editors join the program's table of mode forms.
#pragma once

namespace tw {

class ModeFormTable;

/// Registers the setup editors under their modes: ordinances (5, frmSUOrdinances),
/// configuration lists (6, frmSUConfig),
/// allocation groups (7, frmSUAllocation), officers (8, frmSUOfficers), ticket books
/// (10, frmOPBooks) and plates (16, frmOPPlates).
void AddSetupScreens(ModeFormTable& screens);

}  // namespace tw
