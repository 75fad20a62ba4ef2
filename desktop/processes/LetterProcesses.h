// How the letter processes join the registry of process classes.
#pragma once

namespace tw {

/// Registers the court request process (Major 4).
void RegisterLetterProcesses();

}  // namespace tw
