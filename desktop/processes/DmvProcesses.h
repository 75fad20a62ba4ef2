// How the DMV processes join the program's process registry.
#pragma once

namespace tw {

/// Registers the DMV query (Major 1) and the DMV response (Major 2) processes.
void RegisterDmvProcesses();

}  // namespace tw
