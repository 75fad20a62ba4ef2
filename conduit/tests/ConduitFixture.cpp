// The conduit fixture: settings, database, handheld and HotSync for each test.
#include "conduit/tests/ConduitFixture.h"

#include <unistd.h>

#include <cstdlib>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "conduit/ConduitConfig.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/PdbFile.h"
#include "platform/settings/Settings.h"

namespace tw::conduit::test {

// The environment is set first so that the settings stores, the data folder and the database all
// land in the test's temporary folder before anything opens them.
void ConduitTest::SetUp() {
  ::setenv("TARNWICK_CONFIG_DIR", (temp / "config").c_str(), 1);
  ::setenv("TARNWICK_MACHINE_SETTINGS", (temp / "config" / "machine.ini").c_str(), 1);
  ::setenv("TARNWICK_USER_SETTINGS", (temp / "config" / "user.ini").c_str(), 1);
  ::setenv("TARNWICK_DATA_DIR", (temp / "data").c_str(), 1);
  // Wrapped so that a fatal failure inside the call also ends SetUp here.
  ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
  // A fixed clock gives every run the same day, so steps that run once a day behave the same from
  // test to test.
  Clock::Set(DateSerial(2026, 3, 10) + TimeSerial(9, 30, 0));

  // Created on every backend, so Path always names a folder that exists, and the symlink below has
  // a place to go.
  std::filesystem::create_directories(FileDatabaseFolder());
  if (database.backend() == ado::Backend::SQLite) {
    // The SQLite file is the Data Source of the test database's connection string.
    std::filesystem::path file = ado::ConnectionString::Parse(database.connectionString()).Get("Data Source", "");
    SetConduitValue("MSSQL_Driver", "SQLite3");
    SetConduitValue("MSSQL_DB", file.string());
    SetConduitValue("MSSQL_Server", "localhost");
    SetConduitValue("MSSQL_UID", "tarnwick");
    // The file build opens <Path>/TarnwickDT.mdb: a link to the same database (SQLite
    // follows it, so both builds share the one file and its journal).
    std::filesystem::create_symlink(file, FileDatabaseFolder() / "TarnwickDT.mdb");
  } else {
    // Host, port and user come from the server's connection string, and host and port are joined
    // as "host,port".
    const auto server = ado::ConnectionString::Parse(tw::test::TestDatabase::PostgreSQLServer());
    SetConduitValue("MSSQL_Driver", "PostgreSQL Unicode");
    SetConduitValue("MSSQL_DB", database.serverName());
    SetConduitValue("MSSQL_Server", server.Get("Host", "") + "," + server.Get("Port", ""));
    SetConduitValue("MSSQL_UID", server.Get("User ID", ""));
  }
  // The same password on both backends, so the tests can search every log for it.
  SetConduitValue("MSSQL_PWD", kPassword);
  SetConduitValue("Path", FileDatabaseFolder().string());
  // Made last; its user is left unset for each test to give.
  handheld_ = std::make_unique<palm::HandheldFolder>(HandheldDir());
}

void ConduitTest::TearDown() {
  db_.reset();
  handheld_.reset();
}

std::filesystem::path ConduitTest::FileDatabaseFolder() { return temp / "filedb"; }

std::shared_ptr<ado::Connection> ConduitTest::Db() {
  // Opened on first use and reused afterwards, so a test has one connection.
  if (!db_) db_ = database.open();
  return db_;
}

int32_t ConduitTest::Number(const std::string& sql) {
  auto rs = ado::Recordset::Create();
  rs->Open(sql, Db(), ado::adOpenStatic, ado::adLockReadOnly);
  // A query with no rows yields 0, the same as a count of 0.
  return rs->Eof() ? 0 : rs->Fields(0).Value().toLong();
}

int32_t ConduitTest::AddHandheld(const std::string& user) {
  auto rs = ado::Recordset::Create();
  // A condition that is never true opens an empty, updatable recordset that serves only to add the
  // row.
  rs->Open("select * from handheld where 1 = 0", Db(), ado::adOpenStatic, ado::adLockOptimistic);
  rs->AddNew();
  rs->Fields("HandheldID").setValue(Variant(user));
  rs->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
  rs->Update();
  // Read after Update, once the new row has been written.
  int32_t id = rs->Fields("UniqueID").Value().toLong();
  rs->Close();
  return id;
}

void ConduitTest::AddFreeBooks(int count) {
  // Book numbers run 9001, 9002 and on, one insert statement each.
  for (int i = 0; i < count; ++i)
    Db()->Execute("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
                  "DeletedRecord) values (" +
                  std::to_string(9001 + i) + ", 1, 50, 0, 0, 0, 0, 0)");
}

palm::HandheldFolder& ConduitTest::Handheld() { return *handheld_; }

std::filesystem::path ConduitTest::HandheldDir() { return temp / "handheld"; }

size_t ConduitTest::RecordsOnHandheld(const std::string& name) {
  auto file = Handheld().findDatabase(name);
  // A handheld without that database counts as 0 records.
  return file ? palm::PdbFile::load(*file).records.size() : 0;
}

hotsync::HotSyncReport ConduitTest::HotSync(const std::string& plugin) {
  hotsync::HotSyncOptions options;
  options.handheld = HandheldDir();
  // Only the named plug-in is loaded, so each run exercises one build.
  options.conduits = {PluginPath(plugin)};
  options.logFile = temp / "HotSync.log";
  options.echoProgress = false;
  return hotsync::RunHotSync(options);
}

std::vector<std::string> ConduitTest::LogTexts(const hotsync::HotSyncReport& report) {
  std::vector<std::string> texts;
  for (const auto& entry : report.log) texts.push_back(entry.text);
  return texts;
}

void ConduitTest::SetConduitValue(const std::string& name, const std::string& value) {
  MachineStore().SetValue(kDatabaseKey, name, value);
}

void ConduitTest::DeleteConduitValue(const std::string& name) { MachineStore().DeleteValue(kDatabaseKey, name); }

std::filesystem::path ConduitTest::PluginPath(const std::string& plugin) {
  // /proc/self/exe is the running test program, so the plug-ins are looked for in its folder; this
  // works on Linux only.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / (plugin + ".so");
}

}  // namespace tw::conduit::test
