// The citation screens' entry into the program's table of mode forms.
#include "desktop/citations/CitationScreens.h"

#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/frmOPDesktopBook.h"
#include "desktop/citations/frmOPLookup.h"
#include "desktop/citations/frmOPeChalk.h"
#include "desktop/shell/ModeFormTable.h"

namespace tw {

void AddCitationScreens(ModeFormTable& screens) {
  screens.Add(11, "frmOPLookup", [] { return new frmOPLookup(); });
  screens.Add(12, "frmOPDesktopBook", [] { return new frmOPDesktopBook(); });
  screens.Add(13, "frmOPCitations", [] { return new frmOPCitations(); });
  screens.Add(21, "frmOPeChalk", [] { return new frmOPeChalk(); });
}

}  // namespace tw
