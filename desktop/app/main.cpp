// TarnwickDT: the desktop program. Gathers the work screens, brings the program up and runs
// the main window.
#include "desktop/citations/CitationScreens.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/payments/PaymentScreens.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcessScreens.h"
#include "desktop/setup/HandheldScreens.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/RunProgram.h"
#include "desktop/shell/StartUp.h"
#include "ui/GuardedApplication.h"
#include "ui/UserInterface.h"

namespace {
// The real work screens. Each screen library joins here with its own entries, e.g.
// tw::AddDocketScreens(screens) from desktop/docket; a mode no library names keeps its
// stand-in screen.
tw::ModeFormTable ProgramScreens() {
  tw::ModeFormTable screens;
  tw::AddCitationScreens(screens);
  tw::AddSetupScreens(screens);
  tw::AddHandheldScreens(screens);
  tw::AddPaymentScreens(screens);
  tw::AddProcessScreens(screens);
  tw::AddDocketScreens(screens);
  tw::RegisterDmvProcesses();
  return screens;
}
}  // namespace

int main(int argc, char** argv) {
  tw::GuardedApplication app(argc, argv);
  tw::GuardedApplication::setApplicationName(QStringLiteral("TarnwickDT"));
  tw::InstallMessageBoxHandler();
  try {
    if (!tw::Main(ProgramScreens())) return 1;
  } catch (const std::exception& error) {
    // The start-up itself failed past every guard: say why before the program ends.
    tw::ShowErrorBox(error);
    return 1;
  }
  return tw::RunProgram();
}
