// The run of one HotSync: the settings read, the database opened, and the steps run in
// their fixed order until the first one that fails.
#include "conduit/SyncAll.h"

#include <exception>
#include <memory>

#include "common/OpenDatabaseFiles.h"
#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/RunState.h"
#include "conduit/Steps.h"
#include "platform/odbc/Database.h"
#include "platform/odbc/DatabaseException.h"
#include "platform/odbc/Environment.h"
#include "platform/odbc/MaskedConnectString.h"

namespace tw::conduit {

namespace {

/// A connect-string value, in braces when it holds a character that would end it early.
std::string ConnectValue(const std::string& value) {
  if (value.find_first_of(";{}") == std::string::npos) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

using StepFactory = std::unique_ptr<SyncStep> (*)(SyncSession&);

struct StepEntry {
  StepFactory make;
  const char* failTrace;   ///< the trace name on a non-zero result; null: none
  const char* afterTrace;  ///< the trace line when the run goes on
  bool chalk;              ///< only on the first HotSync of the day
};

constexpr StepEntry kSteps[] = {
    {MakeSyncHandheld, nullptr, "After SyncHandheld\n", false},
    {MakeSyncOfficer, "syncofficerP", "After SyncOfficer\n", false},
    {MakeSyncConfig, "syncconfigP", "After SyncConfig\n", false},
    {MakeSyncOrdinance, "syncordinanceP", "After SyncOrdinance\n", false},
    {MakeSyncPlate, "syncplateP", "After SyncPlate\n", false},
    {MakeSyncEChalk, "syncechalkP", "After SyncEChalk\n", true},
    {MakeSyncCitation, "synccitationP", "After SyncCitation\n", false},
    {MakeSyncBook, "syncbookP", "After SyncBook\n", false},
};

}  // namespace

std::string OdbcConnectString(const ConduitConfig& config) {
  // SQL Server names a port as "host,port"; the drivers here take it as a key of its own.
  std::string server = "server=" + ConnectValue(config.server);
  if (size_t comma = config.server.find(','); comma != std::string::npos)
    server = "server=" + ConnectValue(config.server.substr(0, comma)) + ";port=" +
             ConnectValue(config.server.substr(comma + 1));
  // "*" keeps the password out of the settings: the client library finds it (pgpass).
  std::string password = config.password == "*" ? "" : "PWD=" + ConnectValue(config.password) + ";";
  return "driver={" + config.driver + "};" + server + ";Database=" + ConnectValue(config.database) +
         ";UID=" + ConnectValue(config.user) + ";" + password + " option=128";
}

std::string FileConnectString(const ConduitConfig& config) {
  // NoCreat: a missing file is an open failure, not a new empty database.
  return "DRIVER={SQLite3};Database=" + ConnectValue(config.databaseFile) + ";NoCreat=1";
}

int32_t SyncAll(SyncSession& session) {
  const bool fileBuild = ThisBuild().fileDatabase;
  ConduitConfig config = ReadConduitConfig();
  if (!config.valid) {
    LogEntry("Tarnwick Conduit started without valid configuration", kLogFailure);
    return rc::NoConfiguration;
  }
  Run().debug = fileBuild ? 0 : config.debug;

  std::string connect = fileBuild ? FileConnectString(config) : OdbcConnectString(config);
  if (!fileBuild) LogEntry("Connect String: " + odbc::MaskedConnectString("ODBC;" + connect), kLogInfo);
  // The driver's SQLite opens a file this account may not write read-only, makes -wal and
  // -shm of this account's beside it that lock the clerks' programs out, and keeps a journal
  // of its own beside a second name of the file: the file passes the gate of every program
  // first, on either build, whatever the driver's name.
  const std::string file =
      fileBuild ? config.databaseFile : odbc::IsSQLiteDriver(config.driver) ? config.database : std::string();
  // SQLite's driver waits 100 seconds of its own for a lock by default, past SQLite's wait:
  // its wait for another program's change is the one the transactions' begin names.
  if (!file.empty()) connect += ";Timeout=" + std::to_string(odbc::Database::kSQLiteDriverTimeoutMs);
  if (!file.empty()) {
    if (const std::string refused = session.HoldDatabaseFile(file); !refused.empty()) {
      LogEntry(fileBuild ? "Tarnwick Conduit Open - Could not open TarnwickDT.mdb"
                         : "Tarnwick Conduit Open - Could not open Database",
               kLogFailure);
      LogEntry("Source: SQLite Error: " + refused, kLogFailure);
      return rc::OpenDatabase;
    }
  }
  try {
    session.db().Open(connect);
  } catch (const odbc::DatabaseException& e) {
    LogEntry(fileBuild ? "Tarnwick Conduit Open - Could not open TarnwickDT.mdb"
                       : "Tarnwick Conduit Open - Could not open Database",
             kLogFailure);
    LogEntry("Source: " + e.source() + " Error: " + e.description(), kLogFailure);
    config = ConduitConfig{};
    connect.clear();
    return rc::OpenDatabase;
  }
  connect.clear();
  session.FollowDatabaseFile();
  // The driver's file is one of this process's database files while the HotSync works on it.
  const OpenDatabaseFileEntry openFile(file);
  if (!fileBuild) {
    if (!session.db().IsOpen())
      LogEntry(Format("Tarnwick: login failure. Driver=%s, Database=%s, UID=%s, Password provided: yes",
                      config.driver.c_str(), config.database.c_str(), config.user.c_str()),
               kLogWarning);
    session.db().SetQueryTimeout(90);
  }
  config.password.clear();

  if (Run().debug != 0) {
    OpenTraceConsole();
    TraceLine("Starting Sync Handheld.\n");
  }
  for (const StepEntry& entry : kSteps) {
    if (entry.chalk && !Run().firstSyncOfDay) {
      TraceLine(entry.afterTrace);
      continue;
    }
    int32_t result;
    session.FollowDatabaseFile();
    {
      std::unique_ptr<SyncStep> step = entry.make(session);
      result = step->Execute();
    }
    if (result != rc::Ok) {
      if (entry.failTrace) TraceLine(Format("non zero return from %s->Execute", entry.failTrace));
      return result;
    }
    TraceLine(entry.afterTrace);
  }

  // The preferences never change the run's result, whatever befalls them.
  try {
    SyncPreferences();
  } catch (const std::exception& e) {
    LogEntry(std::string("Tarnwick conduit: ") + e.what(), kLogFailure);
  } catch (...) {
    LogEntry("Tarnwick conduit: unknown failure", kLogFailure);
  }
  TraceLine("After SyncPreferences\n");
  session.db().Close();
  return rc::Ok;
}

}  // namespace tw::conduit
