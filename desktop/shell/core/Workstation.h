// Who runs the program, and where: the names a shared record keeps so that a clerk at another
// workstation can tell whose work it is.
#pragma once

#include <string>

namespace tw {

/// This workstation's name: the settings object's Workstation (the computer's host name
/// unless set otherwise), or the host name when it was emptied; empty when neither can be
/// told.
std::string WorkstationName();

/// The computer's host name; empty when it cannot be told.
std::string HostName();

/// The name of the account the program runs as on this computer; empty when it cannot be
/// told.
std::string AccountName();

}  // namespace tw
