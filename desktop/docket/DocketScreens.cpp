// The court docket's entries in the program's table of mode forms.
#include "desktop/docket/DocketScreens.h"

#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/frmDKDocket.h"
#include "desktop/shell/ModeFormTable.h"

namespace tw {

void AddDocketScreens(ModeFormTable& screens) {
  screens.Add(22, "frmDKDocket", [] { return new frmDKDocket(); });
  screens.Add(23, "frmDKDetail", [] { return new frmDKDetail(); });
}

}  // namespace tw
