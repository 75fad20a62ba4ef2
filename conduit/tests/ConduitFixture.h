// The conduit under test: a database of each backend brought to the current schema, the
// conduit's settings pointing at it through its ODBC driver, a simulated handheld, and a
// HotSync run by the stand-in HotSync Manager that loads the plug-in as it would in use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/BrokerFixture.h"
#include "platform/ado/Connection.h"
#include "platform/palm/HandheldFolder.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::conduit::test {

class ConduitTest : public tw::test::BrokerDatabaseTest {
 public:
  /// The plug-in file, beside the test program.
  static std::filesystem::path PluginPath(const std::string& plugin);
  /// The texts of the report's log entries, in order.
  static std::vector<std::string> LogTexts(const hotsync::HotSyncReport& report);

 protected:
  /// Upgraded database, conduit settings pointing at it (both builds), a handheld folder
  /// "handheld", stores and data folder in the test's temporary folder, clock fixed at
  /// 2026-03-10 09:30:00.
  void SetUp() override;
  void TearDown() override;

  /// A connection to the test's database, to arrange rows and assert (one per test).
  std::shared_ptr<ado::Connection> Db();
  /// The first value of the query's first row as a whole number; 0 when it has no row.
  int32_t Number(const std::string& sql);
  /// Adds a live handheld row (DeletedRecord 0, no LastSyncDate); answers its UniqueID.
  int32_t AddHandheld(const std::string& user);
  /// Adds `count` free ticket books (numbers 9001 on, sequences 1 to 50, none used, no
  /// handheld), so that a run's book step can stock a new handheld.
  void AddFreeBooks(int count = 2);
  /// The simulated handheld (its user is not set: tests give it one).
  palm::HandheldFolder& Handheld();
  std::filesystem::path HandheldDir();
  /// The number of records of one of the handheld's databases; 0 when it has none of that name.
  size_t RecordsOnHandheld(const std::string& name);
  /// One HotSync of the handheld with only this plug-in ("TarnwickCNodbc" or "TarnwickCN").
  hotsync::HotSyncReport HotSync(const std::string& plugin = "TarnwickCNodbc");
  /// Sets or removes one value of the conduit's settings key.
  void SetConduitValue(const std::string& name, const std::string& value);
  void DeleteConduitValue(const std::string& name);

  /// The password the settings carry (it must never appear in a log entry).
  static constexpr const char* kPassword = "Conduit-Secret-7";
  /// The folder the TarnwickCN plug-in's Path setting names; on SQLite it holds
  /// TarnwickDT.mdb, a link to the test's database.
  std::filesystem::path FileDatabaseFolder();

 private:
  std::shared_ptr<ado::Connection> db_;
  std::unique_ptr<palm::HandheldFolder> handheld_;
};

}  // namespace tw::conduit::test

/// Runs every TEST_P of `suite` (a ConduitTest) on each backend.
#define TARNWICK_CONDUIT_BACKENDS(suite) TARNWICK_BROKER_BACKENDS(suite)
