// A step over a large city's closed citations (the purge, the archive) against its bare
// baseline (bench/ClosedSteps.h: per pass one transaction, its selection read whole and the
// rows it changes written by one statement bound to the list of their keys, as the step
// writes each of its groups), on SQLite and on the PostgreSQL server of bench/run: a
// million citations (TARNWICK_BENCH_CITATIONS sets fewer, for a quick look) over 2022-01-01
// to 2024-09-26, every one of them closed (fully paid, void, paid through court or
// cancelled) and none archived, with the owner-data, deletion and archive ages all at 60
// days, so that every citation is past each of them: the step changes every row it reads.
// The generated database is loaded once (prepared INSERTs in one transaction; COPY on
// PostgreSQL); every run of either side starts on a fresh copy of it, copied before the clock
// starts (on PostgreSQL a database made from it as a template). A run takes minutes at a
// million, so each side is timed twice, in turn, and the best of the two counts
// (bench::TimedRuns: TARNWICK_BENCH_RUNS sets another number); no untimed run comes first,
// since every run starts on its own fresh copy. Prints "ratio FIGURE VALUE" and
// "ratio FIGURE_pg VALUE".
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "bench/ClosedSteps.h"
#include "bench/ProgramBench.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "desktop/processes/ListProcesses.h"

namespace bench::city {

/// The age, in days, of every configured age of the closed steps.
constexpr int32_t kAgeDays = 60;

/// A large city's closed citations: CitationCount() of them over a thousand days ending more
/// than the ages before the benchmark's today, every one closed.
inline Profile ClosedCity() {
  Profile p{CitationCount(), tw::DateSerial(2022, 1, 1), 1000};
  p.closed = p.citations;
  return p;
}

/// Which step, and how its bare side runs over a session's passes.
struct ClosedStep {
  int32_t major;       ///< tw::eProcPurge or tw::eProcArchive
  const char* figure;  ///< purge_city, archive_city
  /// The bare step, over a pass (BarePass or BarePassPg on the run's session).
  int64_t (*bare)(const std::function<int64_t(int, int32_t, closed::Write)>& pass);
};

/// What the generated database holds: its citations by status, and how many are archived.
inline std::string SpreadSql() {
  return "select count(*), sum(case when Status = 15 then 1 else 0 end), sum(case when Status = 16 then 1 else 0 "
         "end), sum(case when Status = 23 then 1 else 0 end), sum(case when Status = 22 then 1 else 0 end), "
         "sum(case when archived <> 0 then 1 else 0 end) from citation";
}

/// What a run left: the citations, those with owner data and those archived (the same for
/// both sides, or the two did not do the same work).
inline std::string LeftSql() {
  return "select count(*), sum(case when OwnerLName = 'PURGED' then 0 else 1 end), sum(case when archived <> 0 then 1 "
         "else 0 end) from citation";
}

/// The generated database's set-up through a bare session: the ages, and nothing archived.
inline std::vector<std::string> SetUpSql() {
  std::vector<std::string> sql = closed::AgeSql(
      {{tw::eDaysOwnershipData, kAgeDays}, {tw::eDaysDelete, kAgeDays}, {tw::eDaysArchive, kAgeDays}});
  sql.push_back("update citation set archived = 0");
  return sql;
}

inline std::string Row(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = closed::PrepareBare(db, sql);
  std::string row;
  if (sqlite3_step(statement) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
      row += (c ? " " : "") + std::to_string(sqlite3_column_int64(statement, c));
  sqlite3_finalize(statement);
  return row;
}

inline std::string Row(PGconn* db, const std::string& sql) {
  const Result r = Run(db, sql, "count");
  std::string row;
  for (int c = 0; c < PQnfields(r.get()); ++c)
    row += (c ? " " : "") + std::string(PQgetisnull(r.get(), 0, c) ? "0" : PQgetvalue(r.get(), 0, c));
  return row;
}

inline void PrintSpread(const char* figure, const std::string& spread) {
  std::printf("%s: generated citations, fully paid, void, paid through court, cancelled, archived: %s\n", figure,
              spread.c_str());
}

inline void PrintFigure(const std::string& figure, const char* bareName, double ours, int32_t affected,
                        const std::string& oursLeft, double bare, int64_t changed, const std::string& bareLeft,
                        int runs) {
  std::printf("%s: ours %.2f s (%d rows), bare %s %.2f s (%lld rows; best of %d each); left (citations, with owner "
              "data, archived): ours %s, bare %s\n",
              figure.c_str(), ours, affected, bareName, bare, static_cast<long long>(changed), runs, oursLeft.c_str(),
              bareLeft.c_str());
  std::printf("ratio %s %.2f\n", figure.c_str(), ours / bare);
  std::fflush(stdout);
}

inline void BenchSqlite(const ClosedStep& step, const std::string& folder, int runs) {
  const std::string source = folder + "/generated.db";
  OpenUpgradedBroker("Provider=SQLite;Data Source=" + source);
  tw::LibraryState::Release();
  {
    sqlite3* load = OpenBare(source);
    LoadCitations(load, ClosedCity());
    for (const std::string& sql : SetUpSql()) closed::ExecBare(load, sql);
    PrintSpread(step.figure, Row(load, SpreadSql()));
    sqlite3_close_v2(load);
  }
  int32_t affected = 0;
  int64_t changed = 0;
  std::string oursLeft, bareLeft;
  const auto [ours, bare] = BestOfTimed(
      runs,
      [&] {
        const std::string copy = FreshCopy(source, folder + "/ours.db");
        const closed::StepRun run = closed::RunStep("Provider=SQLite;Data Source=" + copy, step.major);
        affected = run.affected;
        sqlite3* look = OpenBare(copy);
        oursLeft = Row(look, LeftSql());
        sqlite3_close_v2(look);
        return run.seconds;
      },
      [&] {
        sqlite3* db = OpenBare(FreshCopy(source, folder + "/bare.db"));
        const double seconds = Seconds([&] {
          changed = step.bare([&](int status, int32_t days, closed::Write write) {
            return closed::BarePass(db, status, days, write, true);
          });
        });
        bareLeft = Row(db, LeftSql());
        sqlite3_close_v2(db);
        return seconds;
      });
  PrintFigure(step.figure, "sqlite3", ours, affected, oursLeft, bare, changed, bareLeft, runs);
}

inline void BenchPostgreSQL(const ClosedStep& step, int runs) {
  const std::string figure = std::string(step.figure) + "_pg";
  ScratchPgDatabase database(std::string("tw_bench_") + step.figure);
  OpenUpgradedBroker(database.connection());
  tw::LibraryState::Release();
  {
    std::unique_ptr<PGconn, decltype(&PQfinish)> load(database.OpenBare(), &PQfinish);
    CopyCitations(load.get(), ClosedCity());
    for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
      Run(load.get(),
          std::string("SELECT setval(pg_get_serial_sequence('") + table +
              "', 'uniqueid'), (SELECT max(uniqueid) FROM " + table + "))",
          "sequence");
    for (const std::string& sql : SetUpSql()) Run(load.get(), sql, "set up");
    Run(load.get(), "VACUUM ANALYZE", "vacuum");
    PrintSpread(figure.c_str(), Row(load.get(), SpreadSql()));
  }
  int32_t affected = 0;
  int64_t changed = 0;
  std::string oursLeft, bareLeft;
  const auto [ours, bare] = BestOfTimed(
      runs,
      [&] {
        const std::string copy = database.Copy("ours");
        const closed::StepRun run = closed::RunStep(database.ConnectionOf(copy), step.major);
        affected = run.affected;
        std::unique_ptr<PGconn, decltype(&PQfinish)> look(database.OpenBareOn(copy), &PQfinish);
        oursLeft = Row(look.get(), LeftSql());
        look.reset();
        database.DropCopy(copy);
        return run.seconds;
      },
      [&] {
        const std::string copy = database.Copy("bare");
        std::unique_ptr<PGconn, decltype(&PQfinish)> db(database.OpenBareOn(copy), &PQfinish);
        const double seconds = Seconds([&] {
          changed = step.bare([&](int status, int32_t days, closed::Write write) {
            return closed::BarePassPg(db.get(), status, days, write, true);
          });
        });
        bareLeft = Row(db.get(), LeftSql());
        db.reset();
        database.DropCopy(copy);
        return seconds;
      });
  PrintFigure(figure, "libpq", ours, affected, oursLeft, bare, changed, bareLeft, runs);
}

/// The benchmark program of `step`: SQLite, then PostgreSQL.
inline int BenchClosedStep(int argc, char** argv, const ClosedStep& step) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = TimedRuns(2);
  return RunInScratchFolder((std::string("tarnwick-") + step.figure).c_str(), [&](const std::string& folder) {
    PointSettingsAt(folder);
    CountBoxes();
    tw::Clock::Set(kToday + 0.5);
    tw::RegisterListProcesses();
    BenchSqlite(step, folder, runs);
    BenchPostgreSQL(step, runs);
  });
}

}  // namespace bench::city
