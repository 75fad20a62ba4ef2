// How the letter processes join the registry of process classes.
#pragma once

namespace tw {

/// Registers the notice letters (Major 3) and the court requests (Major 4).
void RegisterLetterProcesses();

}  // namespace tw
