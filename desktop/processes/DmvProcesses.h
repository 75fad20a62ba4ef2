// How the DMV processes join the program's process registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class Variant;

/// A setting as bkrConfig_Get_Value answers it on the program's broker.
Variant DmvSetting(int32_t list, int32_t element);

/// Whether a Windows-1252 byte is one of the five the code page leaves undefined.
bool IsUndefinedWindows1252Byte(unsigned char byte);

/// Previews the report class with the agency's name and `subtitle` on the printer assigned to
/// reports; an error shows its description and source in a box with the program's title.
/// Answers the description of the error, or of a run that failed (BeginReport); nothing
/// when the report was shown. Either way the clerk has seen one box for it.
std::optional<std::string> PreviewDmvReport(const std::string& className, const std::string& subtitle,
                                            const std::vector<Variant>& parms);

/// Registers the DMV query (Major 1) and the DMV response (Major 2) processes.
void RegisterDmvProcesses();

}  // namespace tw
