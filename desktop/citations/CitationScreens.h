// The citation screens' entry into the program: the screens this library offers, by mode.
#pragma once

namespace tw {

class ModeFormTable;

/// Registers the citation search (mode 11, "frmOPLookup"), the desktop ticket book (mode 12,
/// "frmOPDesktopBook"), the citation screen (mode 13, "frmOPCitations") and the chalk inquiry
/// (mode 21, "frmOPeChalk").
void AddCitationScreens(ModeFormTable& screens);

}  // namespace tw
