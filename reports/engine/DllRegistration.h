// The report library's registration exports, which the desktop program calls at start-up
// when the library's file is newer than its last registration.
#pragma once

#include <cstdint>

extern "C" {

/// Records the report library's classes, with this library's file, in the machine settings
/// store. Answers 0, or a negative failure code (the cause is written to standard error);
/// never throws.
int32_t DllRegisterServer();

/// Removes what DllRegisterServer recorded. Answers 0 or a negative failure code.
int32_t DllUnregisterServer();
}

namespace tw::rpt {

/// The library name under which the report classes are recorded ("TarnwickRpt").
inline constexpr const char* kReportLibrary = "TarnwickRpt";

}  // namespace tw::rpt
