// Every screen library's forms and the DMV processes, registered as the program's main
// registers them, for the tests that walk the whole program.
#pragma once

#include "desktop/citations/CitationScreens.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/payments/PaymentScreens.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcessScreens.h"
#include "desktop/setup/HandheldScreens.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeFormTable.h"

namespace tw::test {

/// Registers the forms of every screen library in `screens`, and the DMV processes.
inline void AddEveryScreen(ModeFormTable& screens) {
  AddCitationScreens(screens);
  AddSetupScreens(screens);
  AddHandheldScreens(screens);
  AddPaymentScreens(screens);
  AddProcessScreens(screens);
  AddDocketScreens(screens);
  RegisterDmvProcesses();
}

}  // namespace tw::test
