// A fresh database on one backend for the schema tests, with a small step runner:
// every step of a version range, group by group, each group in one transaction.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker/schema/SchemaPlan.h"
#include "broker/schema/Version.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "testsupport/TestDatabase.h"

namespace tw::schema::test {

/// The plan of a backend's schema dialect, emitted once per process.
const SchemaPlan& PlanFor(ado::Backend backend);

/// An empty database of its own and one open connection to it.
class SchemaTestDb {
 public:
  explicit SchemaTestDb(ado::Backend backend);

  ado::Backend backend() const { return database_.backend(); }
  ado::Connection& Connection() { return *connection_; }
  /// The same connection, for a recordset opened on it.
  std::shared_ptr<ado::Connection> SharedConnection() { return connection_; }

  /// Runs one statement that returns no rows.
  void Exec(const std::string& sql);
  /// Every row, every column as text: Null reads "<null>", a date its ISO form.
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  /// The first column of the first row ("<none>" when there is no row).
  std::string Value(const std::string& sql);
  /// The first column of every row.
  std::vector<std::string> Column(const std::string& sql);

  /// Runs every step whose version is at least `from` and below `until` (all when
  /// absent), as the broker's runner does: script SQL from the backend's plan (its
  /// prelude first), seed rows with their terms read from list 100, marks into the
  /// Version table; one transaction per group.
  void RunSteps(Version from = {}, std::optional<Version> until = std::nullopt);

 private:
  tw::test::TestDatabase database_;
  std::shared_ptr<ado::Connection> connection_;
};

}  // namespace tw::schema::test
