// The statements of the plate lists' candidates (bkrPlates_Boot, bkrPlates_Suspend), for
// the callers that measure or show them as the requests send them.
#pragma once

#include <string>

namespace tw {

/// The plates that qualify for the boot list; with `excludeListed`, those not on it yet.
std::string BootCandidatesSql(bool excludeListed);
/// The plates that qualify for the suspension list (a rescinded suspension keeps a plate
/// off it); with `excludeListed`, those not on it yet.
std::string SuspendCandidatesSql(bool excludeListed);
/// How many plates qualify for the boot list and are not on it yet (the process screen's count).
std::string BootCandidatesCountSql();
/// How many plates qualify for the suspension list and are not on it yet.
std::string SuspendCandidatesCountSql();

}  // namespace tw
