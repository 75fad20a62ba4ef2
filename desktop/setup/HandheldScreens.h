// The handheld administration's screen joins the program's table of mode forms.
#pragma once

#include "desktop/shell/ModeFormTable.h"

namespace tw {

/// Registers the handheld units screen as mode 17 ("frmOPInstall").
void AddHandheldScreens(ModeFormTable& screens);

}  // namespace tw
