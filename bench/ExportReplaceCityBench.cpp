// bench_export_replace_city: a DMV query export that replaces a file recorded as sent, at a
// large city's size. The generated database's million citations (TARNWICK_BENCH_CITATIONS
// sets fewer, for a quick look) all wait to be sent; the program exports them all to a file
// (untimed: the file and its record of a million citations, as the clerk's first export
// leaves them), one in a hundred is then paid, and the export to the same name, which the
// clerk lets replace the file, is timed: its selection carries the other 99 in a hundred,
// and the record forgets what the file no longer carries. Against the bare export of the same
// lines (bench/DmvExportSupport.h): the same selection read, the same records written to a
// temporary file renamed onto the same name, and the same record: the earlier file's ids read
// by the name's key, what the new file no longer carries deleted by key, the new file's
// citations recorded, in one transaction. Between runs the record is put back as the first
// export left it (untimed). A run takes minutes at a million, so each side is timed twice, in
// turn, and the best of the two counts (bench::TimedRuns), after the untimed first export.
// On SQLite against sqlite3, on PostgreSQL against libpq. Where the two files differ is
// printed. Prints "ratio export_replace_city VALUE" and "ratio export_replace_city_pg VALUE".
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QApplication>

#include "bench/BenchSupport.h"
#include "bench/DmvExportSupport.h"
#include "bench/ProgramBench.h"
#include "broker/CitationSql.h"
#include "desktop/processes/ProcDMVQuery.h"

namespace {

using bench::Exec;

// Every citation waits to be sent.
constexpr const char* kAllWaiting = "update citation set Status = 1, archived = 0";
// One in a hundred is paid after the first export.
constexpr const char* kPaid = "update citation set Status = 15 where UniqueID % 100 = 0";
constexpr const char* kPaidIds = "select UniqueID from citation where UniqueID % 100 = 0";

// What puts the record back as the first export left it: the citations the replacing file no
// longer carries recorded again, as sent and carried by the file under `name`.
std::string PutBackSql(const std::string& name, const std::string& literal) {
  return std::string("insert into processsent (Major, CitationUnique, SentOn) select 1, UniqueID, ") + literal +
         " from (" + kPaidIds + ") paid where true on conflict (Major, CitationUnique) do nothing; "
         "insert into processfile (Major, FileName, CitationUnique) select 1, " + name + ", UniqueID from (" +
         kPaidIds + ") paid where true on conflict (Major, FileName, CitationUnique) do nothing";
}

// What the record holds: the citations recorded as sent, and those the file carries.
const std::string kRecordSql = "select (select count(*) from processsent where Major = 1), (select count(*) from "
                               "processfile where Major = 1)";

// Our export to `target`, which replaces the file under the name: the records it wrote.
size_t OurExport(const std::string& target) {
  tw::ProcDMVQuery query;
  query.setFileName(target);
  if (!query.Export()) throw std::runtime_error("the export failed: " + query.Results());
  return static_cast<size_t>(query.Affected());
}

void PrintFigure(const char* figure, const char* bareName, double first, double ours, size_t ourCount,
                 const std::string& oursRecord, double bare, size_t bareCount, const std::string& bareRecord,
                 int runs) {
  std::printf("%s: the first export %.2f s; replacing it: ours %.2f s (%zu records), bare %s %.2f s (%zu records; best "
              "of %d each); recorded as sent and carried after the run: ours %s, bare %s\n",
              figure, first, ours, ourCount, bareName, bare, bareCount, runs, oursRecord.c_str(), bareRecord.c_str());
  std::printf("ratio %s %.2f\n", figure, ours / bare);
  std::fflush(stdout);
}

// After the bare side's run: its file kept aside for the comparison, and our last file put
// back under the name (the same lines, though where the selection's order ties perhaps not
// in the same order), so that every run of ours replaces the file its record describes.
void KeepOurs(const std::string& folder, const std::string& target) {
  namespace fs = std::filesystem;
  fs::copy_file(target, folder + "/bare.txt", fs::copy_options::overwrite_existing);
  fs::copy_file(folder + "/ours.txt", target, fs::copy_options::overwrite_existing);
}

std::string Row(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  std::string row;
  if (sqlite3_step(statement) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
      row += (c ? " " : "") + std::to_string(sqlite3_column_int64(statement, c));
  sqlite3_finalize(statement);
  return row;
}

std::string Row(PGconn* db, const std::string& sql) {
  const bench::Result r = bench::Run(db, sql, "count");
  std::string row;
  for (int c = 0; c < PQnfields(r.get()); ++c) row += (c ? " " : "") + std::string(PQgetvalue(r.get(), 0, c));
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = bench::TimedRuns(2);
  // The selection as the program builds it, once the program's clock is set.
  auto selection = [] { return tw::StatusDaysSql(1, 7, 0); };
  const int sqlite = bench::RunInScratchFolder("tarnwick-export-replace-city", [&](const std::string& folder) {
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      std::printf("export_replace_city: generated %d citations, all waiting to be sent\n", counts.citations);
      Exec(bare, kAllWaiting);
    });
    sqlite3* bare = program->bare;
    const std::string target = folder + "/query.txt";
    const std::string putBack =
        PutBackSql(bench::dmv::SqliteText(bench::dmv::Recorded(target)), bench::dmv::SqliteText(bench::dmv::SentOn()));
    const double first = bench::Seconds([&] { OurExport(target); });
    Exec(bare, kPaid);
    const std::string sql = selection();
    size_t ourCount = 0, bareCount = 0;
    std::string oursRecord, bareRecord;
    const auto [ours, bareSeconds] = bench::BestOfTimed(
        runs,
        [&] {
          const double seconds = bench::Seconds([&] { ourCount = OurExport(target); });
          oursRecord = Row(bare, kRecordSql);
          std::filesystem::copy_file(target, folder + "/ours.txt", std::filesystem::copy_options::overwrite_existing);
          Exec(bare, putBack);
          return seconds;
        },
        [&] {
          const double seconds = bench::Seconds([&] {
            const bench::dmv::Selected selected = bench::dmv::Select(bare, sql);
            bench::dmv::WriteFile(selected.records, selected.ids.size(), target);
            bench::dmv::RecordSent(bare, selected.ids, target, true);
            bareCount = selected.ids.size();
          });
          bareRecord = Row(bare, kRecordSql);
          Exec(bare, putBack);
          KeepOurs(folder, target);
          return seconds;
        });
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    bench::dmv::CompareFiles("export_replace_city", folder + "/ours.txt", folder + "/bare.txt");
    PrintFigure("export_replace_city", "sqlite3", first, ours, ourCount, oursRecord, bareSeconds, bareCount,
                bareRecord, runs);
  });
  const int postgres = bench::RunInScratchFolder("tarnwick-export-replace-city-pg", [&](const std::string& folder) {
    bench::GeneratedProgramPg program(folder, "tw_bench_export_replace_city",
                                      [&](PGconn* bare, const bench::Generated& counts) {
                                        std::printf("export_replace_city_pg: generated %d citations, all waiting to "
                                                    "be sent\n",
                                                    counts.citations);
                                        bench::Run(bare, kAllWaiting, "all waiting");
                                      });
    PGconn* bare = program.bare;
    const std::string target = folder + "/query.txt";
    auto literal = [&](const std::string& text) {
      char* escaped = PQescapeLiteral(bare, text.data(), text.size());
      const std::string quoted = escaped;
      PQfreemem(escaped);
      return quoted;
    };
    const std::string putBack =
        PutBackSql(literal(bench::dmv::Recorded(target)), literal(bench::dmv::SentOn()) + "::timestamp");
    // Each run rewrites most of the record's rows: the dead ones are cleared before the next.
    auto settle = [&] {
      bench::Run(bare, putBack, "put back");
      bench::Run(bare, "VACUUM ANALYZE processsent", "vacuum");
      bench::Run(bare, "VACUUM ANALYZE processfile", "vacuum");
    };
    const double first = bench::Seconds([&] { OurExport(target); });
    bench::Run(bare, kPaid, "paid");
    bench::Run(bare, "VACUUM ANALYZE", "vacuum");
    const std::string sql = selection();
    size_t ourCount = 0, bareCount = 0;
    std::string oursRecord, bareRecord;
    const auto [ours, bareSeconds] = bench::BestOfTimed(
        runs,
        [&] {
          const double seconds = bench::Seconds([&] { ourCount = OurExport(target); });
          oursRecord = Row(bare, kRecordSql);
          std::filesystem::copy_file(target, folder + "/ours.txt", std::filesystem::copy_options::overwrite_existing);
          settle();
          return seconds;
        },
        [&] {
          const double seconds = bench::Seconds([&] {
            const bench::dmv::Selected selected = bench::dmv::SelectPg(bare, sql);
            bench::dmv::WriteFile(selected.records, selected.ids.size(), target);
            bench::dmv::RecordSentPg(bare, selected.ids, target, true);
            bareCount = selected.ids.size();
          });
          bareRecord = Row(bare, kRecordSql);
          settle();
          KeepOurs(folder, target);
          return seconds;
        });
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    bench::dmv::CompareFiles("export_replace_city_pg", folder + "/ours.txt", folder + "/bare.txt");
    PrintFigure("export_replace_city_pg", "libpq", first, ours, ourCount, oursRecord, bareSeconds, bareCount,
                bareRecord, runs);
  });
  return sqlite != 0 ? sqlite : postgres;
}
