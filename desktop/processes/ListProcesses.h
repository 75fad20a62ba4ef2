// The process classes of the plate lists, the reports process and archive and purge.
#pragma once

namespace tw {

/// Registers ProcReports (Major 7), ProcArchive (8), ProcBootable (9), ProcSuspend (10)
/// and ProcPurge (11) in the process registry.
void RegisterListProcesses();

}  // namespace tw
