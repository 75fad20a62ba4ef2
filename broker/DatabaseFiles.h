// The embedded database's own files: the database and what SQLite keeps beside it. Nothing
// but SQLite may open them while the program runs: a close of any other descriptor of such a
// file drops SQLite's locks on it, and a file written or read there in a clerk's name would
// replace or damage the database. Every file a clerk names is checked here first.
#pragma once

#include <optional>
#include <string>

#include "common/OpenDatabaseFiles.h"  // the rule: DatabaseFileKind, WhichDatabaseFile

namespace tw {

/// The file of the database the broker has open (its shared connection); empty when none is
/// open, on PostgreSQL (no file of it is here) and for a database in memory.
std::string OpenDatabaseFile();

/// The words that refuse `path` when it names the open database or one of its side files
/// (WhichDatabaseFile against OpenDatabaseFile, then against every other database file this
/// process has open):
///   "PATH is the database this program is using. Choose another file."
///   "PATH is part of the database this program is using (DATABASE). Choose another file."
/// Nothing for any other file, and nothing on PostgreSQL while no SQLite file is open here.
/// Never throws.
std::optional<std::string> DatabaseFileRefusal(const std::string& path);

}  // namespace tw
