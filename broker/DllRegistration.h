// The library's registration exports, which the desktop program calls at start-up when
// the library's file is newer than its last registration.
#pragma once

#include <cstdint>

extern "C" {

/// Records the classes Broker, ObjVal and clsDocPath of library TarnwickDB, with this
/// library's file, in the machine settings store. Answers 0, or a negative failure code
/// (the cause is written to standard error); never throws.
int32_t DllRegisterServer();

/// Removes what DllRegisterServer recorded. Answers 0 or a negative failure code.
int32_t DllUnregisterServer();
}
