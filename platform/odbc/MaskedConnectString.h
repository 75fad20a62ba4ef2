// Shows an ODBC connect string with its password hidden, for logs and messages.
#pragma once

#include <string>
#include <string_view>

namespace tw::odbc {

/// The connect string with the value of every PWD or Password key (any case, braced or
/// not) replaced by "****"; everything else as given.
std::string MaskedConnectString(std::string_view connect);

}  // namespace tw::odbc
