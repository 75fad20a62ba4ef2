// The embedded database's own files: the database and what SQLite keeps beside it. Nothing
// but SQLite may open them while the program runs: a close of any other descriptor of such a
// file drops SQLite's locks on it, and a file written or read there in a clerk's name would
// replace or damage the database. Every file a clerk names is checked here first.
#pragma once

#include <optional>
#include <string>

namespace tw {

/// How a path stands to a database file.
enum class DatabaseFileKind {
  None,      ///< another file
  Database,  ///< the database file itself, under this or another name
  SideFile,  ///< one of SQLite's files beside it: its -wal, -shm or -journal
};

/// The names SQLite gives the files it keeps beside a database: "-wal", "-shm", "-journal".
inline constexpr const char* kDatabaseSideSuffixes[] = {"-wal", "-shm", "-journal"};

/// How `path` stands to the SQLite file `database`: the same file (same device and inode,
/// through any name, hard link or symbolic link) as the database or as one of its side files
/// that exists; or, for a name that does not exist yet, one of those names in the database's
/// folder (the folder compared as a file too, so a linked folder is seen through). An empty
/// `path` or `database` is None.
DatabaseFileKind WhichDatabaseFile(const std::string& path, const std::string& database);

/// The file of the database the broker has open (its shared connection); empty when none is
/// open, on PostgreSQL (no file of it is here) and for a database in memory.
std::string OpenDatabaseFile();

/// The words that refuse `path` when it names the open database or one of its side files
/// (WhichDatabaseFile against OpenDatabaseFile):
///   "PATH is the database this program is using. Choose another file."
///   "PATH is part of the database this program is using (DATABASE). Choose another file."
/// Nothing for any other file, and always nothing on PostgreSQL. Never throws.
std::optional<std::string> DatabaseFileRefusal(const std::string& path);

}  // namespace tw
