// The desktop program over the generated database, for the benchmarks of its processes:
// the settings, clock and schema of a first start, the generated citations (adjusted by the
// benchmark through a bare session), then the program's broker and main window over them;
// and the alternating timing every such benchmark uses.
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
    PQclear(PQexec(maintenance_, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
    PQfinish(maintenance_);
  }
  /// The data layer's connection string of the database.
  const std::string& connection() const { return connection_; }
  /// A bare session on the database; the caller closes it.
  PGconn* OpenBare() const { return OpenBarePg(server_, name_); }

 private:
  std::string server_, name_, connection_;
  PGconn* maintenance_ = nullptr;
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

/// Times `ours` and `bare` in turn, `reset` after every run, each after one untimed run of
/// both: the best of `runs` of each, in seconds.
inline std::pair<double, double> BestInTurn(int runs, const std::function<void()>& ours,
                                            const std::function<void()>& bare,
                                            const std::function<void()>& reset = [] {}) {
  ours();
  reset();
  bare();
  reset();
  double ourSeconds = 1e9, bareSeconds = 1e9;
  for (int run = 0; run < runs; ++run) {
    ourSeconds = std::min(ourSeconds, Seconds(ours));
    reset();
    bareSeconds = std::min(bareSeconds, Seconds(bare));
    reset();
  }
  return {ourSeconds, bareSeconds};
}

}  // namespace bench
