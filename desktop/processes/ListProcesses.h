// The process classes of the plate lists, the reports process and archive and purge.
#pragma once

namespace tw {

/// Registers ProcBootable (Major 9) and ProcSuspend (10) in
/// the process registry.
void RegisterListProcesses();

}  // namespace tw
