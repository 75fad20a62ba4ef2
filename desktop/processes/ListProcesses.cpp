#include "desktop/processes/ListProcesses.h"

#include <memory>

#include "common/Enums.h"
#include "desktop/processes/ProcBootable.h"
#include "desktop/processes/ProcSuspend.h"

namespace tw {

void RegisterListProcesses() {
  RegisterProcess(eProcBoot, [] { return std::make_unique<ProcBootable>(); });
  RegisterProcess(eProcSuspend, [] { return std::make_unique<ProcSuspend>(); });
}

}  // namespace tw
