// bench_summary_reports: the monthly report for June 2024 and the yearly parking report
// for 2024 over a large city's generated year (bench/CitationData.h, LargeCityYear():
// 2,500,000 citations in three agencies with their payments, voids, notices, court and
// trial requests, and 50,000 miscellaneous receipts), each run as the reports process runs it (a new report, Init, Setup with the printer object, Begin
// without preview) to the print capture, against a bare program in the same run that
// sends the same query (the report's own text) through sqlite3 or libpq, reads every
// field of every row, and draws the texts of an untimed recording run at their places with
// QPainter on a PDF. Each side runs once untimed, then the two are timed in turn: the best
// of five runs of each (bench::TimedRuns), since one timed run on a busy machine reads what
// ran beside it as much as the report.
//
// Figures: ratio report_monthly, report_yearly (SQLite), report_monthly_pg,
// report_yearly_pg (PostgreSQL) = report seconds / bare seconds (goal: at most 1.2).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <QApplication>

#include "bench/BarePdf.h"
#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "platform/ado/ConnectionString.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/RecordingDevice.h"
#include "reports/summaries/SummaryReport.h"

namespace {

using namespace bench;

struct Case {
  const char* className;
  const char* thruDate;
  const char* figure;
};

// A month in the middle of the year, where payments, notices and court requests of the
// earlier months' citations fall as well as the month's own citations.
// A run is seconds against the minutes the generated year takes to load: five of each.
const int kRuns = TimedRuns(5);

const Case kCases[] = {{"RptMonthly", "6/30/2024", "report_monthly"}, {"RptYearlyParking", "12/31/2024", "report_yearly"}};

std::unique_ptr<tw::rpt::IReport> Prepared(const Case& c, const std::shared_ptr<tw::Broker>& broker) {
  std::unique_ptr<tw::rpt::IReport> report = tw::rpt::CreateReport(c.className);
  if (!report) throw std::runtime_error(std::string(c.className) + " is not registered");
  report->Init(broker);
  report->GetParms()->Parm(tw::Variant("THRUDATE"))->Value = tw::Variant(c.thruDate);
  return report;
}

// One run as the reports process makes it.
void RunReport(const Case& c, const std::shared_ptr<tw::Broker>& broker, const tw::Variant& device) {
  auto report = Prepared(c, broker);
  report->Setup(device, tw::Variant("Tarnwick Parking Authority"), tw::Variant(), tw::Variant(), tw::Variant());
  report->Begin(false, {});
}

int ReadBareSqlite(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, "prepare");
  int rows = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(select); ++i) (void)sqlite3_column_text(select, i);
    ++rows;
  }
  sqlite3_finalize(select);
  return rows;
}

int ReadBarePg(PGconn* db, const std::string& sql) {
  Result r = Run(db, sql, "query");
  int64_t length = 0;
  for (int row = 0; row < PQntuples(r.get()); ++row)
    for (int col = 0; col < PQnfields(r.get()); ++col) length += std::strlen(PQgetvalue(r.get(), row, col));
  if (length < 0) std::printf("impossible\n");
  return PQntuples(r.get());
}

void Measure(const std::string& folder, const std::shared_ptr<tw::Broker>& broker, const char* suffix,
             const std::function<int(const std::string&)>& bareRead) {
  for (const Case& c : kCases) {
    auto report = Prepared(c, broker);
    const std::string sql = dynamic_cast<tw::rpt::SummaryReport&>(*report).QueryText();
    auto recording = std::make_shared<tw::rpt::RecordingDevice>();
    RunReport(c, broker, tw::Variant(recording));
    const std::string pdf = folder + "/bare.pdf";
    int rows = 0;
    auto bare = [&] {
      rows = bareRead(sql);
      DrawRecorded(recording->items, pdf);
    };
    auto engine = [&] { RunReport(c, broker, tw::rpt::Printer()); };
    const auto [engineSeconds, bareSeconds] = BestInTurn(kRuns, engine, bare);
    if (BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("%s%s: %d agency rows, report %.3f s, bare %.3f s (best of %d)\n", c.className, suffix, rows,
                engineSeconds, bareSeconds, kRuns);
    std::printf("ratio %s%s %.2f\n", c.figure, suffix, engineSeconds / bareSeconds);
    std::fflush(stdout);
  }
}

void CreateSchema(const std::string& connection) {
  OpenUpgradedBroker(connection);
  tw::LibraryState::Release();
}

void BenchSQLite(const std::string& folder) {
  const std::string file = folder + "/citations.db";
  ado::ConnectionString cs;
  cs.Set("Provider", "SQLite");
  cs.Set("Data Source", file);
  CreateSchema(cs.ToString());
  sqlite3* load = OpenBare(file);
  const Generated counts = LoadCitations(load, LargeCityYear());
  sqlite3_close_v2(load);
  std::printf("sqlite: %d citations, %d transactions (%d miscellaneous receipts)\n", counts.citations, counts.details,
              counts.receipts);
  auto broker = OpenUpgradedBroker(cs.ToString());
  sqlite3* bare = OpenBare(file);
  try {
    Measure(folder, broker, "", [&](const std::string& sql) { return ReadBareSqlite(bare, sql); });
  } catch (...) {
    sqlite3_close_v2(bare);
    tw::LibraryState::Release();
    throw;
  }
  sqlite3_close_v2(bare);
  tw::LibraryState::Release();
}

void BenchPostgreSQL(const std::string& folder) {
  const char* server = std::getenv("TARNWICK_TEST_PG");
  if (!server || !*server)
    throw std::runtime_error("TARNWICK_TEST_PG is not set: run the benchmarks through bench/run");
  const std::string database = "tw_bench_summaries_" + std::to_string(getpid());
  PGconn* maintenance = OpenBarePg(server, "postgres");
  PGconn* bare = nullptr;
  auto drop = [&] {
    tw::LibraryState::Release();
    if (bare) PQfinish(bare);
    bare = nullptr;
    PQclear(PQexec(maintenance, ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str()));
    PQfinish(maintenance);
  };
  try {
    Run(maintenance, "CREATE DATABASE " + database, "create database");
    ado::ConnectionString cs = ado::ConnectionString::Parse(server);
    cs.Set("Database", database);
    CreateSchema(cs.ToString());
    PGconn* load = OpenBarePg(server, database);
    const Generated counts = CopyCitations(load, LargeCityYear());
    for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
      Run(load,
          std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'uniqueid'), (SELECT max(uniqueid) FROM " +
              table + "))",
          "sequence");
    Run(load, "VACUUM ANALYZE", "vacuum");
    PQfinish(load);
    std::printf("postgresql: %d citations, %d transactions (%d miscellaneous receipts)\n", counts.citations,
                counts.details, counts.receipts);
    auto broker = OpenUpgradedBroker(cs.ToString());
    bare = OpenBarePg(server, database);
    Measure(folder, broker, "_pg", [&](const std::string& sql) { return ReadBarePg(bare, sql); });
  } catch (...) {
    drop();
    throw;
  }
  drop();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CountBoxes();
  tw::Clock::Set(kToday + tw::TimeSerial(9, 0, 0));
  return RunInScratchFolder("tarnwick-bench-summaries", [](const std::string& folder) {
    PointSettingsAt(folder);
    ::setenv("TARNWICK_PRINT_TO_PDF", (std::filesystem::path(folder) / "capture").c_str(), 1);
    BenchSQLite(folder);
    BenchPostgreSQL(folder);
  });
}
