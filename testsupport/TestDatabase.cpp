// A fresh database for one test.
#include "testsupport/TestDatabase.h"

#include <stdexcept>

#include "platform/ado/ConnectionString.h"

namespace tw::test {

TestDatabase::TestDatabase(ado::Backend backend) : backend_(backend) {
  if (backend != ado::Backend::SQLite)
    throw std::logic_error("test databases on " + Name(backend) + " are not available yet");
  ado::ConnectionString cs;
  cs.Set("Provider", "SQLite");
  cs.Set("Data Source", (dir_ / "test.db").string());
  connectionString_ = cs.ToString();
}

std::vector<ado::Backend> TestDatabase::Backends() { return {ado::Backend::SQLite}; }

std::string TestDatabase::Name(ado::Backend backend) {
  return backend == ado::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

std::shared_ptr<ado::Connection> TestDatabase::open() const {
  auto connection = ado::Connection::Create();
  connection->Open(connectionString_);
  return connection;
}

}  // namespace tw::test
