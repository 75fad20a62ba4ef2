// Where the program's database is named: the machine-wide connection setting, and the
// embedded database each user has when the machine names none.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace tw {

/// The machine-wide key of the database connection string (value `Connection`).
inline constexpr const char* kDatabaseKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";

/// The embedded database file of this user: tarnwick.db in the user's data folder.
std::filesystem::path EmbeddedDatabaseFile();

/// The connection string of the embedded database. Creates the user's data folder when
/// needed and makes it the owner's alone; `ec` tells why the folder could not be created.
std::string EmbeddedConnection(std::error_code& ec);

}  // namespace tw
