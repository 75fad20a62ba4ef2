#include "desktop/processes/DmvProcesses.h"

#include <memory>

#include "common/Enums.h"
#include "desktop/processes/ProcDMVQuery.h"

namespace tw {

void RegisterDmvProcesses() {
  RegisterProcess(eProcDMVQuery, [] { return std::make_unique<ProcDMVQuery>(); });
}

}  // namespace tw
