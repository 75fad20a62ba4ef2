// What a database holds, as the program decides whether it may work on it: nothing yet, a
// Tarnwick database, or another program's tables.
#pragma once

#include <optional>
#include <string>

namespace tw {

/// What a database holds.
enum class DatabaseContents {
  /// No table at all: the upgrade may make a Tarnwick database of it.
  Nothing,
  /// The `Version` table with its row: a Tarnwick database.
  Tarnwick,
  /// Tables, but no `Version` row: another program's database, never written to.
  OtherTables,
};

/// What the database `connection` names holds, looked at without writing anything to it: an
/// SQLite file is opened read-only (one that is missing is not made) and only catalogue and
/// `Version` rows are read. Nothing (std::nullopt) when the database cannot be opened or
/// read; the open that follows says why. Shows no box and never throws.
std::optional<DatabaseContents> ReadDatabaseContents(const std::string& connection);

}  // namespace tw
