// Where the program's database is named: the machine-wide connection setting, the embedded
// database each user has when the machine names none, and how a stored connection's file is
// judged before it is opened.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tw {

/// The machine-wide key of the database connection string (value `Connection`).
inline constexpr const char* kDatabaseKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";

/// The embedded database file of this user: tarnwick.db in the user's data folder.
std::filesystem::path EmbeddedDatabaseFile();

/// Makes `folder` (and the folders above it) when missing, and makes it the owner's alone
/// (mode 0700) when it is this account's. The mode is set through the folder itself, opened as
/// a folder without following a link: a file, a named pipe or a device under the name is
/// changed in nothing and never waited on (`ec` says "Not a directory"); a symbolic link to a
/// folder is used with the folder's mode as it is, and so is another account's folder. `ec`
/// tells why it could not be made.
void MakeOwnFolder(const std::filesystem::path& folder, std::error_code& ec);

/// The connection string of the embedded database. Creates the user's data folder when
/// needed and makes it the owner's alone (MakeOwnFolder); `ec` tells why the folder could not
/// be made.
std::string EmbeddedConnection(std::error_code& ec);

/// The file that the SQLite `connection` names when no such file exists; nothing for any other
/// connection. Opening such a string would make an empty database there.
std::optional<std::string> MissingDatabaseFile(const std::string& connection);

/// The missing file of a stored SQLite `connection` that a start must not make: one gone (a
/// disk not mounted, a file moved) is never made afresh, which would start the machine on an
/// empty database. Only the user's own embedded file is made, as at a first start: its folder
/// is made then (EmbeddedConnection), and the answer is nothing.
std::optional<std::string> MissingStoredDatabaseFile(const std::string& connection);

/// MissingStoredDatabaseFile, telling in `unmade` why the user's data folder could not be made
/// when the missing file is the user's own embedded one (the folder's name taken by a file, a
/// named pipe or a device: "Not a directory").
std::optional<std::string> MissingStoredDatabaseFile(const std::string& connection, std::error_code& unmade);

/// Makes this user's data folder when it is missing, the owner's alone as MakeOwnFolder
/// makes it, so that a file proposed in it can be written on any workstation (one of a
/// server's database has no embedded database to have made it). `ec` tells why it could not.
void EnsureDataFolder(std::error_code& ec);

/// How a message names the database `connection` opens: an SQLite file's path in quotes, or a
/// server's database in quotes and its host ("tarnwick" on db.agency.local).
std::string DatabaseName(const std::string& connection);

}  // namespace tw
