// A broker under test: a fresh Broker with a recording listener, every box recorded, the
// clock fixed, and the library's state released afterwards so tests do not share a
// connection. Suites that touch a database run once per backend (BrokerDatabaseTest).
// OpenUpgraded brings any test's database to the current schema with its seed rows, as the
// program's start-up does; the screen fixture (ScreenTest.h) uses it too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerEvents.h"
#include "broker/LibraryState.h"
#include "broker/schema/tests/CatalogProbe.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "platform/ado/AdoTypes.h"
#include "testsupport/RecordedBoxes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestDatabase.h"

namespace tw::test {

/// Records the broker's events as texts: "1 Please Wait...", "0 ", "transaction open",
/// "transaction closed"; optional hooks run inside the events, as the program's would.
class RecordingListener : public BrokerEvents {
 public:
  void StatusNotify(int16_t& State, std::string& Message, float& Percentage) override {
    events.push_back(std::to_string(State) + " " + Message);
    if (Percentage != 0) events.push_back("non-zero percentage");
    if (onStatus) onStatus(State);
  }
  void TransactionNotify(bool open) override {
    events.push_back(open ? "transaction open" : "transaction closed");
    if (onTransaction) onTransaction(open);
  }

  /// A wait for another program: "waiting: WHAT" when it shows (once a wait), "wait over"
  /// when it ends; `onWaiting` answers whether the clerk stops it (never, when unset).
  bool StopWaiting(const std::string& what) override {
    if (what.empty()) {
      if (std::exchange(waitShown_, false)) events.push_back("wait over");
      return false;
    }
    if (!std::exchange(waitShown_, true)) events.push_back("waiting: " + what);
    return onWaiting && onWaiting(what);
  }
  void Repaint() override { ++repaints; }

  std::vector<std::string> events;
  std::function<void(int16_t)> onStatus;
  std::function<void(bool)> onTransaction;
  std::function<bool(const std::string&)> onWaiting;
  int repaints = 0;

 private:
  bool waitShown_ = false;
};

/// The broker, its recorders and a fresh database of one backend.
class BrokerTestBase : public ::testing::Test {
 protected:
  explicit BrokerTestBase(ado::Backend backend);
  ~BrokerTestBase() override;

  /// Opens a database through bkrDB_Open (the test's own one by default) and fails the
  /// test when it does not open.
  void OpenDatabase() { OpenDatabase(database); }
  void OpenDatabase(const TestDatabase& db);
  /// Opens the test's database holding the current schema and its seed rows, as
  /// bkrDB_Upgrade leaves an empty database (OpenUpgraded), fails the test on any box, and
  /// clears the recorders.
  void OpenUpgradedDatabase();

  /// The backend's catalogue questions and its words for failures.
  const CatalogProbe& Probe() const { return CatalogProbe::Of(database.backend()); }

  TempDir temp;
  TestDatabase database;
  RecordedBoxes boxes;
  RecordingListener listener;
  std::shared_ptr<Broker> broker;
};

/// A broker whose tests need no database of their own (a SQLite file is at hand).
class BrokerTest : public BrokerTestBase {
 protected:
  BrokerTest() : BrokerTestBase(ado::Backend::SQLite) {}
};

/// A broker whose tests run once on each backend: instantiate the suite with
/// TARNWICK_BROKER_BACKENDS(Suite); the tests are named Suite.Test/SQLite and
/// Suite.Test/PostgreSQL.
class BrokerDatabaseTest : public BrokerTestBase, public ::testing::WithParamInterface<ado::Backend> {
 protected:
  BrokerDatabaseTest() : BrokerTestBase(GetParam()) {}
};

/// Opens `db` through `broker` (bkrDB_Open) and brings it to the current schema with its seed
/// rows (bkrDB_Upgrade); fails the test when it does not open. The boxes shown meanwhile go
/// to whoever records them.
void OpenUpgraded(Broker& broker, const TestDatabase& db);

/// The test name suffix of a backend.
inline std::string BackendName(const ::testing::TestParamInfo<ado::Backend>& info) {
  return TestDatabase::Name(info.param);
}

}  // namespace tw::test

/// Runs every TEST_P of `suite` (a BrokerDatabaseTest) on each backend.
#define TARNWICK_BROKER_BACKENDS(suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(::tw::test::TestDatabase::Backends()), \
                           ::tw::test::BackendName)
