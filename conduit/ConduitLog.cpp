// The conduit's HotSync log entries (through the HotSync Manager's log call) and its Debug
// trace, which goes to standard error because a plug-in has no console of its own.
#include "conduit/ConduitLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "platform/palm/SyncApi.h"

namespace tw::conduit {

namespace {
bool traceOpen = false;
}  // namespace

void LogEntry(const std::string& text, int32_t activity) {
  palm::AddHotSyncLogEntry(text.c_str(), activity, 0);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    std::vector<char> out(static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    text.assign(out.data(), static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}

void OpenTraceConsole() { traceOpen = true; }

void CloseTraceConsole() {
  if (traceOpen) std::fflush(stderr);
  traceOpen = false;
}

bool TraceOpen() { return traceOpen; }

void TraceLine(const std::string& text) {
  if (!traceOpen) return;
  std::string line = "\n" + FormatDate(Clock::Now(), "m/dd hh:nn:ss") + " [] " + text;
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void TraceTick() {
  if (!traceOpen) return;
  std::fputc('*', stderr);
  std::fflush(stderr);
}

void DebugBox(const std::string& text) { TraceLine(text); }

}  // namespace tw::conduit
