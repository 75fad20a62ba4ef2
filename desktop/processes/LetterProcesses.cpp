/*
 * Registers factories for Majors 3 and 4, so CreateProcess makes a fresh ProcNICLetter or
 * ProcCourtQuery for each run.
 */
#include "desktop/processes/LetterProcesses.h"

#include <memory>

#include "desktop/processes/IProcess.h"
#include "desktop/processes/ProcCourtQuery.h"
#include "desktop/processes/ProcNICLetter.h"

namespace tw {

void RegisterLetterProcesses() {
  RegisterProcess(3, [] { return std::make_unique<ProcNICLetter>(); });
  RegisterProcess(4, [] { return std::make_unique<ProcCourtQuery>(); });
}

}  // namespace tw
