// A fresh database for one test, on each backend a suite runs over: a SQLite file in a
// temporary folder, or a database of its own on the PostgreSQL server the test run
// started (TARNWICK_TEST_PG).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "testsupport/TempDir.h"

namespace tw::test {

/// An empty database of its own, removed when the object goes. Every call to open()
/// gives a new connection to the same database.
///
/// On PostgreSQL the database (named tw_test_...) is created on the server that
/// TARNWICK_TEST_PG names, through a connection to its "postgres" database, and dropped
/// (WITH (FORCE)) on destruction. When TARNWICK_TEST_PG is not set the constructor
/// throws, so that a test meant for PostgreSQL fails instead of passing unrun.
class TestDatabase {
 public:
  explicit TestDatabase(ado::Backend backend = ado::Backend::SQLite);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  /// The backends a database test suite runs over: always both.
  static std::vector<ado::Backend> Backends();
  /// "SQLite" or "PostgreSQL", for test names.
  static std::string Name(ado::Backend backend);
  /// The connection string of the PostgreSQL server for tests (TARNWICK_TEST_PG, no
  /// database named); throws when it is not set.
  static std::string PostgreSQLServer();

  ado::Backend backend() const { return backend_; }
  /// The connection string of this database.
  const std::string& connectionString() const { return connectionString_; }
  /// A new open connection to this database.
  std::shared_ptr<ado::Connection> open() const;
  /// The temporary folder of the test (the SQLite file lives in it).
  const TempDir& dir() const { return dir_; }
  /// The database's name on the server; empty on SQLite.
  const std::string& serverName() const { return serverName_; }

 private:
  ado::Backend backend_;
  TempDir dir_;
  std::string connectionString_;
  std::string serverName_;
};

}  // namespace tw::test

namespace ado {
/// Shows a backend by name in test output ("where GetParam() = PostgreSQL").
inline void PrintTo(Backend backend, std::ostream* os) { *os << tw::test::TestDatabase::Name(backend); }
}  // namespace ado
