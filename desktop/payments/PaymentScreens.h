// The payment screens join the program's table of mode forms here.
#pragma once

namespace tw {

class ModeFormTable;

/// Registers the details entry screen (mode 14).
void AddPaymentScreens(ModeFormTable& screens);

}  // namespace tw
