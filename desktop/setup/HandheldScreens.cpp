// The handheld administration's entry in the table of mode forms.
#include "desktop/setup/HandheldScreens.h"

#include "desktop/setup/frmOPInstall.h"

namespace tw {

void AddHandheldScreens(ModeFormTable& screens) {
  screens.Add(17, "frmOPInstall", [] { return new frmOPInstall(); });
}

}  // namespace tw
