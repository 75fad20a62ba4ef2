// What every table of a database holds, taken in one statement, so that a test can tell
// whether anything was written between two moments, and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ado {
class Connection;
}

namespace tw::test {

/// Every table's row count and a hash of all its rows (in a fixed order, every column; on
/// PostgreSQL of its row versions, which every insert and update makes anew, so that an update
/// that writes a row's own values again counts as a change), as a connection of its own reads
/// them: committed rows only.
class TableSnapshot {
 public:
  /// One table as it stood.
  struct Table {
    int64_t rows = 0;
    size_t hash = 0;
    bool operator==(const Table&) const = default;
  };

  /// Reads every table of the database `connection` is open on (tables the database makes
  /// itself, such as SQLite's own, left out). The statement is built once per object, on the
  /// first Take, from the catalogue; a table made later is not seen.
  std::map<std::string, Table> Take(ado::Connection& connection);

  /// The tables that differ between `before` and `after` (added or gone ones included), each
  /// as "name" with its row counts when they differ ("citation 12->13"); empty when none does.
  static std::vector<std::string> Changed(const std::map<std::string, Table>& before,
                                          const std::map<std::string, Table>& after);

  /// Keeps a copy of every table's rows aside, on `connection` (a schema of its own on
  /// PostgreSQL, a database attached in memory on SQLite), for PutBack; a second Keep
  /// replaces the copy. The copy is no table of the database's own: Take never sees it.
  void Keep(ado::Connection& connection);

  /// Puts back the rows the tables named in `changed` (as Changed tells them) held at Keep,
  /// through the same connection, so that a test can start its next case from the same rows
  /// without building the database again. Row-version columns take new numbers; a table's
  /// text index follows its table.
  void PutBack(ado::Connection& connection, const std::vector<std::string>& changed);

 private:
  std::string statement_;
  std::vector<std::string> kept_;
};

}  // namespace tw::test
