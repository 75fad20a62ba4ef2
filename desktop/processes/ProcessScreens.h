// How the batch processes join the program: the process screen (mode 18, frmOPProcess).
#pragma once

namespace tw {

class ModeFormTable;

/// Joins the process screen to the program's table of mode forms (mode 18).
void AddProcessScreens(ModeFormTable& screens);

}  // namespace tw
