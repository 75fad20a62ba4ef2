// The desktop program over the generated database on PostgreSQL, for the DMV benchmarks'
// _pg twins: a scratch database on the server that bench/run starts, the generated
// citations copied in and adjusted through a bare libpq session, then the program's broker
// and main window over them. The database is dropped when the value goes.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/ConnectionString.h"

namespace bench {

/// The program open on a generated PostgreSQL database, with a bare libpq session on it for
/// the baseline.
class GeneratedProgramPg {
 public:
  /// Creates the database `name` (suffixed with the process id), brings it to the current
  /// schema, copies the generated citations in, lets `prepare` adjust them through the bare
  /// session, analyses the tables and opens the program on it.
  GeneratedProgramPg(const std::string& folder, const std::string& name,
                     const std::function<void(PGconn*, const Generated&)>& prepare) {
    const char* server = std::getenv("TARNWICK_TEST_PG");
    if (!server || !*server)
      throw std::runtime_error(
          "TARNWICK_TEST_PG is not set: run the benchmarks through bench/run, which starts a PostgreSQL server");
    database_ = name + "_" + std::to_string(getpid());
    maintenance_ = OpenBarePg(server, "postgres");
    Run(maintenance_, "CREATE DATABASE " + database_, "create database");
    try {
      Open(server, folder, prepare);
    } catch (...) {
      Drop();
      throw;
    }
  }
  ~GeneratedProgramPg() { Drop(); }
  GeneratedProgramPg(const GeneratedProgramPg&) = delete;
  GeneratedProgramPg& operator=(const GeneratedProgramPg&) = delete;

  std::string connection;
  PGconn* bare = nullptr;
  std::shared_ptr<tw::Broker> broker;
  std::unique_ptr<tw::frmMain> main;

 private:
  void Open(const char* server, const std::string& folder,
            const std::function<void(PGconn*, const Generated&)>& prepare) {
    ado::ConnectionString cs = ado::ConnectionString::Parse(server);
    cs.Set("Database", database_);
    connection = cs.ToString();
    PointSettingsAt(folder);
    CountBoxes();
    tw::Clock::Set(kToday + 0.5);
    OpenUpgradedBroker(connection);
    tw::LibraryState::Release();
    bare = OpenBarePg(server, database_);
    const Generated counts = CopyCitations(bare);
    for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
      Run(bare,
          std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'uniqueid'), (SELECT max(uniqueid) FROM " +
              table + "))",
          "sequence");
    prepare(bare, counts);
    Run(bare, "VACUUM ANALYZE", "vacuum");
    broker = OpenUpgradedBroker(connection);
    tw::Globals().Setup(std::string(), connection);
    main = std::make_unique<tw::frmMain>();
    main->SetBroker(broker);
  }
  // Closes the program and the sessions and drops the database.
  void Drop() {
    main.reset();
    broker.reset();
    tw::LibraryState::Release();
    if (bare) PQfinish(bare);
    bare = nullptr;
    PQclear(PQexec(maintenance_, ("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").c_str()));
    PQfinish(maintenance_);
    maintenance_ = nullptr;
  }

  std::string database_;
  PGconn* maintenance_ = nullptr;
};

}  // namespace bench
