// The conduit's HotSync log entries and its Debug trace.
#pragma once

#include <cstdint>
#include <string>

namespace tw::conduit {

/// Activity codes of the log entries.
inline constexpr int32_t kLogInfo = -1;
inline constexpr int32_t kLogWarning = 21;  ///< configuration problems, the login failure
inline constexpr int32_t kLogFailure = 22;

/// Adds one entry to the HotSync log.
void LogEntry(const std::string& text, int32_t activity);
/// printf-style text, for the entries whose wording has format placeholders.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The Debug trace goes to standard error of the HotSync Manager's process (a plug-in has
/// no console of its own). Nothing is written unless OpenTraceConsole was called this run.
void OpenTraceConsole();
void CloseTraceConsole();
bool TraceOpen();
/// A line break, the "M/DD HH:MM:SS [] " prefix and the text.
void TraceLine(const std::string& text);
/// One "*".
void TraceTick();
/// A Debug message box of the imports: a plug-in shows no box, so its text goes to the
/// trace instead.
void DebugBox(const std::string& text);

}  // namespace tw::conduit
