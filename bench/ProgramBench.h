// The desktop program over the generated database, for the benchmarks of its processes:
// the settings, clock and schema of a first start, the generated citations (adjusted by the
// benchmark through a bare session), then the program's broker and main window over them.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/ConnectionString.h"

namespace bench {

/// Runs a statement on a bare sqlite3 session; raises when it fails.
inline void Exec(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

/// The program open on the generated database of a scratch folder, with a bare session on
/// the same file for the baseline. Closing it closes both.
struct GeneratedProgram {
  std::string connection;
  sqlite3* bare = nullptr;
  std::shared_ptr<tw::Broker> broker;
  std::unique_ptr<tw::frmMain> main;
  ~GeneratedProgram() {
    if (bare) sqlite3_close_v2(bare);
  }
};

/// Points the settings into `folder`, counts the boxes, sets the clock a little after the
/// generated data's today, creates the schema, loads the generated citations and lets
/// `prepare` adjust them through the bare session; then opens the program's broker and main
/// window on the database.
inline std::unique_ptr<GeneratedProgram> OpenGeneratedProgram(
    const std::string& folder, const std::function<void(sqlite3*, const Generated&)>& prepare) {
  PointSettingsAt(folder);
  CountBoxes();
  const std::string file = folder + "/citations.db";
  auto program = std::make_unique<GeneratedProgram>();
  program->connection = "Provider=SQLite;Data Source=" + file;
  tw::Clock::Set(kToday + 0.5);
  OpenUpgradedBroker(program->connection);
  tw::LibraryState::Release();
  program->bare = OpenBare(file);
  prepare(program->bare, LoadCitations(program->bare));
  program->broker = OpenUpgradedBroker(program->connection);
  tw::Globals().Setup(std::string(), program->connection);
  program->main = std::make_unique<tw::frmMain>();
  program->main->SetBroker(program->broker);
  return program;
}

/// A database of one benchmark's own on the PostgreSQL server that TARNWICK_TEST_PG names,
/// dropped when it ends (after the data library has let go of its sessions).
class ScratchPgDatabase {
 public:
  explicit ScratchPgDatabase(const std::string& prefix) {
    const char* server = std::getenv("TARNWICK_TEST_PG");
    if (!server || !*server)
      throw std::runtime_error(
          "TARNWICK_TEST_PG is not set: run the benchmarks through bench/run, which starts a PostgreSQL server");
    server_ = server;
    name_ = prefix + "_" + std::to_string(getpid());
    maintenance_ = OpenBarePg(server_, "postgres");
    // Its drops of what may not exist are no news.
    PQsetNoticeProcessor(maintenance_, [](void*, const char*) {}, nullptr);
    try {
      Run(maintenance_, "CREATE DATABASE " + name_, "create database");
    } catch (...) {
      PQfinish(maintenance_);
      throw;
    }
    ado::ConnectionString cs = ado::ConnectionString::Parse(server_);
    cs.Set("Database", name_);
    connection_ = cs.ToString();
  }
  ScratchPgDatabase(const ScratchPgDatabase&) = delete;
  ScratchPgDatabase& operator=(const ScratchPgDatabase&) = delete;
  ~ScratchPgDatabase() {
    tw::LibraryState::Release();
    for (const std::string& copy : copies_)
      PQclear(PQexec(maintenance_, ("DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)").c_str()));
    PQclear(PQexec(maintenance_, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
    PQfinish(maintenance_);
  }
  /// The data layer's connection string of the database.
  const std::string& connection() const { return connection_; }
  /// A bare session on the database; the caller closes it.
  PGconn* OpenBare() const { return OpenBarePg(server_, name_); }

  /// A fresh copy of the database as it stands, named by `suffix` (an earlier copy of the
  /// name goes first), for work that changes what it reads; no session may be open on the
  /// database meanwhile. Dropped by DropCopy, or with the database.
  std::string Copy(const std::string& suffix) {
    const std::string copy = name_ + "_" + suffix;
    DropCopy(copy);
    Run(maintenance_, "CREATE DATABASE " + copy + " TEMPLATE " + name_ + " STRATEGY FILE_COPY", "copy database");
    copies_.push_back(copy);
    return copy;
  }
  void DropCopy(const std::string& copy) {
    PQclear(PQexec(maintenance_, ("DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)").c_str()));
  }
  /// The data layer's connection string of a copy, and a bare session on it (the caller
  /// closes it).
  std::string ConnectionOf(const std::string& copy) const {
    ado::ConnectionString cs = ado::ConnectionString::Parse(server_);
    cs.Set("Database", copy);
    return cs.ToString();
  }
  PGconn* OpenBareOn(const std::string& copy) const { return OpenBarePg(server_, copy); }

 private:
  std::string server_, name_, connection_;
  PGconn* maintenance_ = nullptr;
  std::vector<std::string> copies_;
};

/// The program open on a generated database of its own on the PostgreSQL server, with a bare
/// libpq session on it for the baseline: the schema of a first start, the generated citations
/// copied in and adjusted by `prepare` through the bare session, the tables analysed, then the
/// program's broker and main window. Everything closes, and the database goes, with it.
class GeneratedProgramPg {
 public:
  GeneratedProgramPg(const std::string& folder, const std::string& prefix,
                     const std::function<void(PGconn*, const Generated&)>& prepare)
      : database_(prefix) {
    PointSettingsAt(folder);
    CountBoxes();
    tw::Clock::Set(kToday + 0.5);
    OpenUpgradedBroker(database_.connection());
    tw::LibraryState::Release();
    session_.reset(database_.OpenBare());
    bare = session_.get();
    const Generated counts = CopyCitations(bare);
    for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
      Run(bare,
          std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'uniqueid'), (SELECT max(uniqueid) FROM " +
              table + "))",
          "sequence");
    prepare(bare, counts);
    Run(bare, "VACUUM ANALYZE", "vacuum");
    broker = OpenUpgradedBroker(database_.connection());
    tw::Globals().Setup(std::string(), database_.connection());
    main = std::make_unique<tw::frmMain>();
    main->SetBroker(broker);
  }

 private:
  // Declared first, so it is dropped last, after the program and the sessions let go.
  ScratchPgDatabase database_;
  std::unique_ptr<PGconn, decltype(&PQfinish)> session_{nullptr, &PQfinish};

 public:
  PGconn* bare = nullptr;
  std::shared_ptr<tw::Broker> broker;
  std::unique_ptr<tw::frmMain> main;
};

}  // namespace bench
