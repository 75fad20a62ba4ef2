// bench_listing: the citation listing for statuses 4 and 7 over the generated desktop
// database (200,000 citations unless TARNWICK_BENCH_CITATIONS says otherwise), printed with
// Begin (no preview) to the print capture, against a bare program in the same run that
// reads the same rows with the report's own SQL text through a prepared sqlite3 statement
// and draws the texts and lines of an untimed recording run (wrapped lines, positions and
// page breaks included) with a bare QPainter on a PDF of the same page size and resolution.
// After one untimed run of both, the two are timed in turn: the best of three runs of each
// (bench::TimedRuns).
//
// Figure: ratio listing_citations = report seconds / bare seconds (goal: at most 1.5).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BarePdf.h"
#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "platform/ado/ConnectionString.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/RecordingDevice.h"
#include "reports/listings/ListingReport.h"

namespace {

constexpr const char* kCitationsVariable = "TARNWICK_BENCH_CITATIONS";
constexpr const char* kListingCitations = "200000";

// The rows bare: every column of every row of the report's query read once.
int ReadBare(const std::string& file, const std::string& sql) {
  sqlite3* db = bench::OpenBare(file);
  sqlite3_stmt* select = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, "prepare");
  int rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(select); ++c) bytes += sqlite3_column_bytes(select, c);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (bytes == 0 && rows > 0) std::printf("impossible\n");
  return rows;
}

std::unique_ptr<tw::rpt::IReport> Listing(const std::shared_ptr<tw::Broker>& broker, const tw::Variant& device) {
  auto report = tw::rpt::CreateReport("RptCitations");
  if (!report) throw std::runtime_error("RptCitations is not registered");
  report->Init(broker);
  report->Setup(device, tw::Variant("Tarnwick Parking Authority"), tw::Variant(), tw::Variant(), tw::Variant());
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  // The generator reads its size when the program starts: run again with the listing's size.
  if (!std::getenv(kCitationsVariable)) {
    ::setenv(kCitationsVariable, kListingCitations, 1);
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-bench-listing", [](const std::string& folder) {
    bench::PointSettingsAt(folder);
    bench::CountBoxes();
    tw::Clock::Set(bench::kToday);
    const std::string file = folder + "/citations.db";
    ado::ConnectionString cs;
    cs.Set("Provider", "SQLite");
    cs.Set("Data Source", file);
    bench::OpenUpgradedBroker(cs.ToString());
    tw::LibraryState::Release();
    sqlite3* load = bench::OpenBare(file);
    const bench::Generated counts = bench::LoadCitations(load);
    sqlite3_close_v2(load);

    auto broker = bench::OpenUpgradedBroker(cs.ToString());
    const std::vector<tw::Variant> parms = {tw::Variant("4, 7")};

    // The texts, their lines, positions and page breaks, once, untimed.
    auto recording = std::make_shared<tw::rpt::RecordingDevice>();
    std::string sql;
    {
      auto report = Listing(broker, tw::Variant(recording));
      report->Begin(false, parms);
      sql = dynamic_cast<tw::rpt::ListingReport&>(*report).SqlText();
    }
    int pages = 0;
    for (const auto& item : recording->items) pages = std::max(pages, item.page);

    const std::filesystem::path capture = std::filesystem::path(folder) / "capture";
    ::setenv("TARNWICK_PRINT_TO_PDF", capture.c_str(), 1);
    int rows = 0;
    auto runReport = [&] {
      auto report = Listing(broker, tw::rpt::Printer());
      report->Begin(false, parms);
    };
    auto runBare = [&] {
      rows = ReadBare(file, sql);
      bench::DrawRecorded(recording->items, folder + "/bare.pdf");
    };
    const int runs = bench::TimedRuns(3);
    const auto [listing, bare] = bench::BestInTurn(runs, runReport, runBare);
    if (bench::BoxCount()) throw std::runtime_error("the listing raised a box");
    tw::LibraryState::Release();

    std::printf("citations %d, listed %d (statuses 4 and 7), pages %d\n", counts.citations, rows, pages);
    std::printf("listing to the print capture: %.2f s (%.2f ms a page)\n", listing, listing * 1000 / pages);
    std::printf("bare sqlite3 + QPainter PDF:   %.2f s (best of %d each)\n", bare, runs);
    std::printf("ratio listing_citations %.2f\n", listing / bare);
  });
}
