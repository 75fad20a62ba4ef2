// A fresh database for one test: a SQLite file, or a database created on the test
// PostgreSQL server and dropped afterwards.
#include "testsupport/TestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/ado/ConnectionString.h"

namespace tw::test {
namespace {

// A connection to the server's maintenance database, for creating and dropping.
std::shared_ptr<ado::Connection> Maintenance() {
  ado::ConnectionString cs = ado::ConnectionString::Parse(TestDatabase::PostgreSQLServer());
  cs.Set("Database", "postgres");
  auto connection = ado::Connection::Create();
  connection->Open(cs.ToString());
  return connection;
}

// A name no other test (in this process or another) uses at the same time.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", random());
  return "tw_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + suffix;
}

}  // namespace

std::string TestDatabase::PostgreSQLServer() {
  const char* server = std::getenv("TARNWICK_TEST_PG");
  if (!server || !*server)
    throw std::runtime_error(
        "TARNWICK_TEST_PG is not set: run the tests through ./test, which starts a PostgreSQL server");
  return server;
}

TestDatabase::TestDatabase(ado::Backend backend) : backend_(backend) {
  ado::ConnectionString cs;
  if (backend == ado::Backend::SQLite) {
    cs.Set("Provider", "SQLite");
    cs.Set("Data Source", (dir_ / "test.db").string());
  } else {
    cs = ado::ConnectionString::Parse(PostgreSQLServer());
    serverName_ = UniqueName();
    Maintenance()->Execute("CREATE DATABASE " + serverName_);
    cs.Set("Database", serverName_);
  }
  connectionString_ = cs.ToString();
}

TestDatabase::~TestDatabase() {
  if (serverName_.empty()) return;
  try {
    Maintenance()->Execute("DROP DATABASE IF EXISTS " + serverName_ + " WITH (FORCE)");
  } catch (...) {
    // The server goes away with the test run; a database left behind goes with it.
  }
}

std::vector<ado::Backend> TestDatabase::Backends() { return {ado::Backend::SQLite, ado::Backend::PostgreSQL}; }

std::string TestDatabase::Name(ado::Backend backend) {
  return backend == ado::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

std::shared_ptr<ado::Connection> TestDatabase::open() const {
  auto connection = ado::Connection::Create();
  connection->Open(connectionString_);
  return connection;
}

}  // namespace tw::test
