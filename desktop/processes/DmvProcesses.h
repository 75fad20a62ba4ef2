// How the DMV processes join the program's process registry.
#pragma once

namespace tw {

/// Registers the DMV query (Major 1) and, once it exists, the DMV response process.
void RegisterDmvProcesses();

}  // namespace tw
