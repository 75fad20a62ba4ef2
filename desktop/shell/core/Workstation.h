// Who runs the program, and where: the names a shared record keeps so that a clerk at another
// workstation can tell whose work it is.
#pragma once

#include <string>

namespace tw {

/// This workstation's name: the settings object's Workstation when one is set, else the
/// computer's host name; empty when neither can be told.
std::string WorkstationName();

/// The name of the account the program runs as on this computer; empty when it cannot be
/// told.
std::string AccountName();

}  // namespace tw
