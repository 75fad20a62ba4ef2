// The one check every file a clerk names passes before the program writes, reads or opens
// it: the database the program is using, and SQLite's files beside it, are never such a file.
#pragma once

#include <QString>

namespace tw {

/// When `path` is the open database or one of its side files (DatabaseFileRefusal), shows
/// why in a box titled `title` (the program's title when empty) and answers true; answers
/// false, showing nothing, for any other file and on PostgreSQL.
bool RefusedAsDatabaseFile(const QString& path, const QString& title = QString());

/// The same for a file to be opened as a database: the open database itself may be named
/// (it opens as the same database), its side files are refused, since SQLite would open and
/// close them as a database of their own.
bool RefusedAsDatabaseSideFile(const QString& path, const QString& title = QString());

}  // namespace tw
