// A fresh database for one test, on each backend a suite runs over (SQLite for now).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "testsupport/TempDir.h"

namespace tw::test {

/// An empty database of its own, removed when the object goes. Every call to open()
/// gives a new connection to the same database.
class TestDatabase {
 public:
  explicit TestDatabase(ado::Backend backend = ado::Backend::SQLite);
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  /// The backends a database test suite runs over.
  static std::vector<ado::Backend> Backends();
  /// "SQLite" or "PostgreSQL", for test names.
  static std::string Name(ado::Backend backend);

  ado::Backend backend() const { return backend_; }
  /// The connection string of this database.
  const std::string& connectionString() const { return connectionString_; }
  /// A new open connection to this database.
  std::shared_ptr<ado::Connection> open() const;
  /// The temporary folder the database lives in.
  const TempDir& dir() const { return dir_; }

 private:
  ado::Backend backend_;
  TempDir dir_;
  std::string connectionString_;
};

}  // namespace tw::test
