// The DMV query export in layout 2 of 100,000 qualifying citations on the generated database
// of a million citations under the schema's indexes, against the same SQL text of the
// selection read bare through sqlite3 (every column of every row into typed locals), the
// same bytes written with buffered stdio to a temporary file, flushed and renamed, and the
// same rows (the citations sent, and the file that carries them) inserted bare in one
// transaction, one statement per table over a list of the ids. One untimed run of both
// sides first. The same on PostgreSQL against libpq, the best plain program for the work: the
// selection prepared, each table's rows inserted in one round trip (one prepared statement
// over an array of the ids; bench/DmvExportSupport.h). Where the two files differ is printed.
// Best of three runs of each side, timed in turn. Prints "ratio dmv_export VALUE"
// and "ratio dmv_export_pg VALUE" (ours over bare).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/ProgramBench.h"
#include "bench/CitationData.h"
#include "bench/DmvExportSupport.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

constexpr int kQualifying = 100000;
const int kRuns = bench::TimedRuns(3);

using bench::Exec;

// The query's selection: the oldest 100,000 citations outstanding, every other one elsewhere.
const std::string kQualify = "update citation set Status = case when UniqueID <= " + std::to_string(kQualifying) +
                             " then 1 when Status = 1 then 2 else Status end, archived = case when UniqueID <= " +
                             std::to_string(kQualifying) + " then 0 else archived end";

// Between runs both sides start again from nothing recorded.
const std::string kForget = "delete from processsent; delete from processfile";

// The bare side: read the selection, write the same records, record the same rows.
size_t BareExport(sqlite3* db, const std::string& sql, const std::string& target) {
  const bench::dmv::Selected selected = bench::dmv::Select(db, sql);
  bench::dmv::WriteFile(selected.records, selected.ids.size(), target);
  bench::dmv::RecordSent(db, selected.ids, target, false);
  return selected.ids.size() + static_cast<size_t>(selected.sink % 2);
}

// The same through libpq.
size_t BareExportPg(PGconn* db, const std::string& sql, const std::string& target) {
  const bench::dmv::Selected selected = bench::dmv::SelectPg(db, sql);
  bench::dmv::WriteFile(selected.records, selected.ids.size(), target);
  bench::dmv::RecordSentPg(db, selected.ids, target, false);
  return selected.ids.size() + static_cast<size_t>(selected.sink % 2);
}

// Our export in layout 2 to `target`: the records it wrote.
size_t OurExport(const std::string& target) {
  tw::ProcDMVQuery query;
  query.setFileName(target);
  if (!query.Export()) throw std::runtime_error("the export failed: " + query.Results());
  return static_cast<size_t>(query.Affected());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The selection as the program builds it, once the program's clock is set.
  auto selection = [] { return tw::StatusDaysSql(1, 7, 0); };
  const int sqlite = bench::RunInScratchFolder("tarnwick-dmv-export", [&](const std::string& folder) {
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      std::printf("dmv_export: generated %d citations\n", counts.citations);
      Exec(bare, kQualify);
    });
    sqlite3* bare = program->bare;
    const std::string sql = selection();
    size_t ourCount = 0, bareCount = 0;
    const auto [ourSeconds, bareSeconds] = bench::BestInTurn(
        kRuns, [&] { ourCount = OurExport(folder + "/query.txt"); },
        [&] { bareCount = BareExport(bare, sql, folder + "/bare.txt"); },
        [&] { Exec(bare, kForget); });
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    bench::dmv::CompareFiles("dmv_export", folder + "/query.txt", folder + "/bare.txt");
    std::printf("dmv_export: ours %.1f ms, bare sqlite3 %.1f ms (best of %d; %zu and %zu records)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_export %.2f\n", ourSeconds / bareSeconds);
  });
  const int postgres = bench::RunInScratchFolder("tarnwick-dmv-export-pg", [&](const std::string& folder) {
    bench::GeneratedProgramPg program(folder, "tw_bench_dmv_export", [&](PGconn* bare, const bench::Generated& counts) {
      std::printf("dmv_export_pg: generated %d citations\n", counts.citations);
      bench::Run(bare, kQualify, "qualify");
    });
    const std::string sql = selection();
    size_t ourCount = 0, bareCount = 0;
    const auto [ourSeconds, bareSeconds] = bench::BestInTurn(
        kRuns, [&] { ourCount = OurExport(folder + "/query.txt"); },
        [&] { bareCount = BareExportPg(program.bare, sql, folder + "/bare.txt"); },
        [&] { bench::Run(program.bare, kForget, "forget"); });
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    bench::dmv::CompareFiles("dmv_export_pg", folder + "/query.txt", folder + "/bare.txt");
    std::printf("dmv_export_pg: ours %.1f ms, bare libpq %.1f ms (best of %d; %zu and %zu records)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_export_pg %.2f\n", ourSeconds / bareSeconds);
  });
  return sqlite != 0 ? sqlite : postgres;
}
