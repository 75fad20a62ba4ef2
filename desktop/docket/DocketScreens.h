// The court docket's work screens join the program's table of mode forms.
#pragma once

namespace tw {

class ModeFormTable;

/// Registers mode 22 (frmDKDocket) and mode 23 (frmDKDetail).
void AddDocketScreens(ModeFormTable& screens);

}  // namespace tw
