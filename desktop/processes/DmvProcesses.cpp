#include "desktop/processes/DmvProcesses.h"

#include <memory>

#include "common/Enums.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "desktop/processes/ProcDMVResponse.h"

namespace tw {

void RegisterDmvProcesses() {
  RegisterProcess(eProcDMVQuery, [] { return std::make_unique<ProcDMVQuery>(); });
  RegisterProcess(eProcDMVResponse, [] { return std::make_unique<ProcDMVResponse>(); });
}

}  // namespace tw
