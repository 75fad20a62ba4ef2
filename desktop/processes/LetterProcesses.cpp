#include "desktop/processes/LetterProcesses.h"

#include <memory>

#include "desktop/processes/IProcess.h"
#include "desktop/processes/ProcCourtQuery.h"

namespace tw {

void RegisterLetterProcesses() {
  RegisterProcess(4, [] { return std::make_unique<ProcCourtQuery>(); });
}

}  // namespace tw
