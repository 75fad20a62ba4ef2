// The purge of closed citations on a generated database of a million citations over three
// years, of which 100,000 are closed, evenly over the years, with the owner-data and deletion
// ages set so that about 60,000 are past the first and 30,000 past the second; against bare
// sqlite3 reading the same eight selections with every column of every row, clearing the
// owner data of a row through one reused prepared UPDATE by key and deleting through one
// reused prepared DELETE by key, one transaction per pass (bench/ClosedSteps.h). The purge
// changes what it reads, so every run of either side starts on a fresh copy of the
// generated database, copied before the clock starts (on PostgreSQL a database made from
// the generated one as a template, against libpq); the two sides are timed in turn, the best
// of three runs of each (bench::TimedRuns). Prints "ratio purge VALUE" and
// "ratio purge_pg VALUE".
#include <sqlite3.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "bench/ClosedSteps.h"
#include "bench/ProgramBench.h"
#include "broker/LibraryState.h"
#include "broker/SqlLiterals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "desktop/processes/ListProcesses.h"

namespace {

using namespace bench::closed;

constexpr int kClosedKept = 100000;
const int kRuns = bench::TimedRuns(3);

// A million citations (TARNWICK_BENCH_CITATIONS fewer) over 2022 to 2024, one in ten of them
// (at most 100,000) closed.
bench::Profile PurgeProfile() {
  bench::Profile p = bench::DefaultProfile();
  p.firstDay = tw::DateSerial(2022, 1, 1);
  p.days = 1096;
  p.closed = std::min(kClosedKept, std::max(1, p.citations / 10));
  return p;
}

// The age in days that leaves `share` of the profile's citations older than it on the day
// the benchmark runs.
int32_t AgeOfShare(const bench::Profile& p, double share) {
  return static_cast<int32_t>(bench::kToday - (p.firstDay + share * p.days) + 0.5);
}
const double kPastOwnerAge = 0.6, kPastDeletionAge = 0.3;

// The statements that configure the owner-data and the deletion ages of the generated database.
std::vector<std::string> PurgeAgeSql(const bench::Profile& p) {
  return AgeSql({{tw::eDaysOwnershipData, AgeOfShare(p, kPastOwnerAge)},
                 {tw::eDaysDelete, AgeOfShare(p, kPastDeletionAge)}});
}

// Counts the closed citations, those past the owner-data age and those past the deletion age.
std::string SpreadSql(const bench::Profile& p) {
  auto before = [&](double share) {
    return "sum(case when CitDate < " + tw::SqlDate(tw::Variant::Date(bench::kToday - AgeOfShare(p, share))) +
           " then 1 else 0 end)";
  };
  return "select count(*), " + before(kPastOwnerAge) + ", " + before(kPastDeletionAge) +
         " from citation where Status in (15, 16, 22, 23)";
}

void BenchPostgreSQL() {
  bench::ScratchPgDatabase database("tw_bench_purge");
  bench::OpenUpgradedBroker(database.connection());
  tw::LibraryState::Release();
  {
    std::unique_ptr<PGconn, decltype(&PQfinish)> load(database.OpenBare(), &PQfinish);
    const bench::Profile profile = PurgeProfile();
    const bench::Generated counts = bench::CopyCitations(load.get(), profile);
    for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
      bench::Run(load.get(),
                 std::string("SELECT setval(pg_get_serial_sequence('") + table +
                     "', 'uniqueid'), (SELECT max(uniqueid) FROM " + table + "))",
                 "sequence");
    for (const std::string& sql : PurgeAgeSql(profile)) bench::Run(load.get(), sql, "ages");
    const bench::Result spread = bench::Run(load.get(), SpreadSql(profile), "count");
    bench::Run(load.get(), "VACUUM ANALYZE", "vacuum");
    std::printf("purge_pg: generated %d citations over three years, %s closed, %s past the owner-data age, %s past "
                "the deletion age\n",
                counts.citations, PQgetvalue(spread.get(), 0, 0), PQgetvalue(spread.get(), 0, 1),
                PQgetvalue(spread.get(), 0, 2));
  }
  int32_t ownerDays = 0, deleteDays = 0, affected = 0;
  int64_t changed = 0;
  const auto [oursSeconds, bareSeconds] = bench::BestOfTimed(
      kRuns,
      [&] {
        const std::string copy = database.Copy("ours");
        const StepRun run = RunStep(database.ConnectionOf(copy), tw::eProcPurge, [&](tw::Broker& broker) {
          ownerDays = ConfigDays(broker, tw::eDaysOwnershipData);
          deleteDays = ConfigDays(broker, tw::eDaysDelete);
        });
        database.DropCopy(copy);
        affected = run.affected;
        return run.seconds;
      },
      [&] {
        const std::string copy = database.Copy("bare");
        std::unique_ptr<PGconn, decltype(&PQfinish)> bare(database.OpenBareOn(copy), &PQfinish);
        const double seconds = bench::Seconds([&] {
          changed = BarePurge([&](int status, int32_t days, Write write) {
            return BarePassPg(bare.get(), status, days, write, true);
          }, ownerDays, deleteDays);
        });
        bare.reset();
        database.DropCopy(copy);
        return seconds;
      });
  std::printf("purge_pg: ours %.1f ms (%d rows), bare libpq %.1f ms (%lld rows; best of %d each)\n",
              oursSeconds * 1000, affected, bareSeconds * 1000, static_cast<long long>(changed), kRuns);
  std::printf("ratio purge_pg %.2f\n", oursSeconds / bareSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-purge", [](const std::string& folder) {
    bench::PointSettingsAt(folder);
    bench::CountBoxes();
    const std::string source = folder + "/generated.db";
    tw::Clock::Set(bench::kToday + 0.5);
    bench::OpenUpgradedBroker("Provider=SQLite;Data Source=" + source);
    tw::LibraryState::Release();
    {
      sqlite3* load = bench::OpenBare(source);
      const bench::Profile profile = PurgeProfile();
      const bench::Generated counts = bench::LoadCitations(load, profile);
      for (const std::string& sql : PurgeAgeSql(profile)) ExecBare(load, sql);
      sqlite3_stmt* spread = PrepareBare(load, SpreadSql(profile));
      sqlite3_step(spread);
      std::printf("purge: generated %d citations over three years, %lld closed, %lld past the owner-data age, %lld "
                  "past the deletion age\n",
                  counts.citations, static_cast<long long>(sqlite3_column_int64(spread, 0)),
                  static_cast<long long>(sqlite3_column_int64(spread, 1)),
                  static_cast<long long>(sqlite3_column_int64(spread, 2)));
      sqlite3_finalize(spread);
      sqlite3_close_v2(load);
    }

    tw::RegisterListProcesses();
    int32_t ownerDays = 0, deleteDays = 0, affected = 0;
    int64_t changed = 0;
    const auto [oursSeconds, bareSeconds] = bench::BestOfTimed(
        kRuns,
        [&] {
          const std::string ours = bench::FreshCopy(source, folder + "/ours.db");
          const StepRun run = RunStep("Provider=SQLite;Data Source=" + ours, tw::eProcPurge, [&](tw::Broker& broker) {
            ownerDays = ConfigDays(broker, tw::eDaysOwnershipData);
            deleteDays = ConfigDays(broker, tw::eDaysDelete);
          });
          affected = run.affected;
          return run.seconds;
        },
        [&] {
          sqlite3* bare = bench::OpenBare(bench::FreshCopy(source, folder + "/bare.db"));
          const double seconds = bench::Seconds([&] {
            changed = BarePurge(
                [&](int status, int32_t days, Write write) { return BarePass(bare, status, days, write, true); }, ownerDays,
                deleteDays);
          });
          sqlite3_close_v2(bare);
          return seconds;
        });
    std::printf("purge: ours %.1f ms (%d rows), bare sqlite3 %.1f ms (%lld rows; owner age %d, deletion age %d; best "
                "of %d each)\n",
                oursSeconds * 1000, affected, bareSeconds * 1000, static_cast<long long>(changed), ownerDays,
                deleteDays, kRuns);
    std::printf("ratio purge %.2f\n", oursSeconds / bareSeconds);
    std::fflush(stdout);
    BenchPostgreSQL();
  });
}
