// A bare SQLite database for the schema tests, with a small step runner: every step
// of a version range, group by group, each group in one transaction.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "broker/schema/SchemaPlan.h"
#include "broker/schema/Version.h"

struct sqlite3;

namespace tw::schema::test {

/// One open SQLite connection; failures throw std::runtime_error naming the SQL.
class SqliteTestDb {
 public:
  /// Opens (creating) the database file; ":memory:" for a private in-memory one.
  explicit SqliteTestDb(const std::string& file = ":memory:");
  ~SqliteTestDb();
  SqliteTestDb(const SqliteTestDb&) = delete;
  SqliteTestDb& operator=(const SqliteTestDb&) = delete;

  /// Runs one or more statements that return no rows.
  void Exec(const std::string& sql);
  /// Every row, every column as text; Null reads as "<null>".
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  /// The first column of the first row ("<none>" when there is no row).
  std::string Value(const std::string& sql);

  /// Runs every step whose version is at least `from` and below `until` (all when
  /// absent), as the runner will: script SQL from the plan, seed rows with their terms
  /// read from list 100, marks into the Version table; one transaction per group.
  void RunSteps(const SchemaPlan& plan, Version from = {}, std::optional<Version> until = std::nullopt);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tw::schema::test
