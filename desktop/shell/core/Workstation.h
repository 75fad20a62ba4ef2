// Who runs the program, and where: the names a shared record keeps so that a clerk at another
// workstation can tell whose work it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

/// A name the machine gives (a host or an account name) as a text column of `width`
/// characters holds it: whole when it fits, otherwise its first `width` characters, never
/// part of one. A record that keeps such a name is written under as much of it as its
/// column takes, never refused for it.
std::string NameFitting(std::string_view name, int32_t width);

/// Fixes the name HostName answers (tests); std::nullopt returns to the computer's.
void SetHostName(std::optional<std::string> name);

/// Fixes the name AccountName answers (tests); std::nullopt returns to the account's own.
void SetAccountName(std::optional<std::string> name);

}  // namespace tw
