/*
 * Binds the reports, archive, purge, boot and suspend Majors to factories that each make a new
 * process object per call; a later registration of a Major replaces it.
 */
#include "desktop/processes/ListProcesses.h"

#include <memory>

#include "common/Enums.h"
#include "desktop/processes/ProcArchive.h"
#include "desktop/processes/ProcBootable.h"
#include "desktop/processes/ProcPurge.h"
#include "desktop/processes/ProcReports.h"
#include "desktop/processes/ProcSuspend.h"

namespace tw {

void RegisterListProcesses() {
  RegisterProcess(eProcReports, [] { return std::make_unique<ProcReports>(); });
  // ProcArchive's Mark archives each closed status in groups of transactions, each committed on
  // its own.
  RegisterProcess(eProcArchive, [] { return std::make_unique<ProcArchive>(); });
  RegisterProcess(eProcPurge, [] { return std::make_unique<ProcPurge>(); });
  RegisterProcess(eProcBoot, [] { return std::make_unique<ProcBootable>(); });
  RegisterProcess(eProcSuspend, [] { return std::make_unique<ProcSuspend>(); });
}

}  // namespace tw
