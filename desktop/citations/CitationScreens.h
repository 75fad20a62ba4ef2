// The citation screens' entry into the program: the screens this library offers, by mode.
#pragma once

namespace tw {

class ModeFormTable;

/// Registers the desktop ticket book (mode 12, "frmOPDesktopBook") and the citation screen
/// (mode 13, "frmOPCitations").
void AddCitationScreens(ModeFormTable& screens);

}  // namespace tw
