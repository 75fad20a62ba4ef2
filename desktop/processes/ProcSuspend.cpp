/*
 * Builds the suspension list as a plate list, using the suspend request, the RptSuspend report and
 * its captions.
 */
#include "desktop/processes/ProcSuspend.h"

#include "common/Enums.h"
#include "common/Requests.h"

namespace tw {

ProcSuspend::ProcSuspend()
    : ProcPlateList({ePRSuspend, bkrPlates_Suspend, "Identifying Suspendable", "Suspendable", "RptSuspend",
                     " newly eligible to suspend", " in Suspend List"}) {}

}  // namespace tw
