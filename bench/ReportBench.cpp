// bench_report: the sample report over 100,000 generated citations on SQLite (some 2,300
// pages) printed with PrintReport to the print capture, against a bare program in the same
// run that reads the same rows with a prepared sqlite3 statement and draws the same texts
// and lines, in the same fonts, at the same positions and on the same pages, with QPainter
// on a PDF of the same page size and resolution (positions from an untimed recording run).
// The engine runs under the offscreen platform with its progress box shown. After one untimed
// run of both, the two are timed in turn: the best of three runs of each (bench::TimedRuns).
//
// Figure: ratio report_pdf = engine seconds / bare seconds (goal: at most 2.0).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BarePdf.h"
#include "bench/BenchSupport.h"
#include "broker/Broker.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "platform/ado/ConnectionString.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/RecordingDevice.h"
#include "testsupport/SampleReport.h"

namespace {

constexpr int kRows = 100000;

void Generate(const std::string& file) {
  sqlite3* db = bench::OpenBare(file, true);
  bench::Check(sqlite3_exec(db,
                            "CREATE TABLE SampleCitation (Officer VARCHAR(30), Street VARCHAR(30), CitationNo "
                            "INTEGER, IssueDate DATETIME, Fine DOUBLE PRECISION)",
                            nullptr, nullptr, nullptr),
               db, "create");
  bench::Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* insert = nullptr;
  bench::Check(sqlite3_prepare_v2(db, "INSERT INTO SampleCitation VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr), db,
               "prepare");
  for (int n = 0; n < kRows; ++n) {
    const tw::test::SampleCitation c = tw::test::SampleCitationRow(n);
    const std::string date = tw::IsoDate(c.issueDate);
    sqlite3_bind_text(insert, 1, c.officer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, c.street.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, c.citationNo);
    sqlite3_bind_text(insert, 4, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, c.fine);
    bench::Check(sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR, db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  bench::Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// The bare program: every row read through a prepared statement, every recorded text and
// line drawn at its place with one font object per distinct font.
void Bare(const std::string& file, const std::vector<tw::rpt::RecordingDevice::Item>& items,
          const std::string& pdf) {
  sqlite3* db = bench::OpenBare(file);
  sqlite3_stmt* select = nullptr;
  bench::Check(sqlite3_prepare_v2(db,
                                  "SELECT Officer, Street, CitationNo, IssueDate, Fine FROM SampleCitation "
                                  "ORDER BY CitationNo",
                                  -1, &select, nullptr),
               db, "prepare");
  double fines = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    fines += sqlite3_column_double(select, 4);
    (void)sqlite3_column_text(select, 0);
    (void)sqlite3_column_text(select, 1);
    (void)sqlite3_column_int(select, 2);
    (void)sqlite3_column_text(select, 3);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);

  bench::DrawRecorded(items, pdf);
  if (fines < 0) std::printf("impossible\n");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-bench-report", [](const std::string& folder) {
    bench::PointSettingsAt(folder);
    const std::string file = (std::filesystem::path(folder) / "report.db").string();
    Generate(file);
    std::shared_ptr<tw::Broker> broker = tw::Broker::Create();
    ado::ConnectionString cs;
    cs.Set("Provider", "SQLite");
    cs.Set("Data Source", file);
    if (broker->Request(tw::bkrDB_Open, {tw::Variant(cs.ToString())}).TypeName() != "Connection")
      throw std::runtime_error("the database does not open");

    // The positions, once, untimed.
    auto recording = std::make_shared<tw::rpt::RecordingDevice>();
    tw::test::SampleReport report;
    report.Init(broker);
    report.Setup(tw::Variant(recording), tw::Variant(), tw::Variant(), tw::Variant(), tw::Variant());
    report.Begin(false, {});
    int pages = 0;
    for (const auto& item : recording->items) pages = std::max(pages, item.page);

    const std::filesystem::path capture = std::filesystem::path(folder) / "capture";
    ::setenv("TARNWICK_PRINT_TO_PDF", capture.c_str(), 1);
    report.Setup(tw::rpt::Printer(), tw::Variant(), tw::Variant(), tw::Variant(), tw::Variant());
    const int runs = bench::TimedRuns(3);
    const auto [engine, bare] = bench::BestInTurn(
        runs,
        [&] {
          report.printed = false;
          report.Begin(false, {});
          if (!report.printed) throw std::runtime_error("the report did not print");
        },
        [&] { Bare(file, recording->items, folder + "/bare.pdf"); });

    std::printf("rows %d, pages %d\n", kRows, pages);
    std::printf("engine to the print capture: %.2f s (%.2f ms a page)\n", engine, engine * 1000 / pages);
    std::printf("bare sqlite3 + QPainter PDF:  %.2f s (best of %d each)\n", bare, runs);
    std::printf("ratio report_pdf %.2f\n", engine / bare);
  });
}
