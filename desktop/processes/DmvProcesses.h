// How the DMV processes join the program's process registry.
#pragma once

#include <string>
#include <vector>

namespace tw {

class Variant;

/// Previews the report class with the agency's name and `subtitle` on the printer assigned to
/// reports; an error shows its description and source in a box with the program's title.
void PreviewDmvReport(const std::string& className, const std::string& subtitle, const std::vector<Variant>& parms);

/// Registers the DMV query (Major 1) and the DMV response (Major 2) processes.
void RegisterDmvProcesses();

}  // namespace tw
