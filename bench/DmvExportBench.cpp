// The DMV query export in layout 2 of 100,000 qualifying citations on the generated database
// of a million citations under the schema's indexes, against the same SQL text of the
// selection read bare through sqlite3 (every column of every row into typed locals), the
// same bytes written with buffered stdio to a temporary file, flushed and renamed, and bare
// prepared inserts of the same sent-citation rows in one transaction. One untimed run of both
// sides first. Prints "ratio dmv_export VALUE" (ours over bare).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/ProgramBench.h"
#include "bench/CitationData.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

constexpr int kQualifying = 100000;
constexpr int kRuns = 3;

using bench::Exec;

// The bare side: read the selection, write the same records, record the same rows.
size_t BareExport(sqlite3* db, const std::string& sql, const std::string& target) {
  sqlite3_stmt* select = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, sql.c_str());
  const int columns = sqlite3_column_count(select);
  int tagColumn = -1, idColumn = -1, bookColumn = -1, citationColumn = -1, dateColumn = -1;
  for (int c = 0; c < columns; ++c) {
    const std::string name = sqlite3_column_name(select, c);
    if (name == "Tag") tagColumn = c;
    if (name == "UniqueID") idColumn = c;
    if (name == "Book") bookColumn = c;
    if (name == "Citation") citationColumn = c;
    if (name == "CitDate") dateColumn = c;
  }
  std::vector<int> ids;
  std::string records;
  int64_t sink = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(select, c) == SQLITE_TEXT) {
        const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(select, c)),
                               sqlite3_column_bytes(select, c));
        sink += static_cast<int64_t>(text.size());
      } else {
        sink += sqlite3_column_int64(select, c);
      }
    }
    const char* tag = reinterpret_cast<const char*>(sqlite3_column_text(select, tagColumn));
    if (!tag || std::string(tag) == "NONE") continue;
    const char* date = reinterpret_cast<const char*>(sqlite3_column_text(select, dateColumn));
    std::string detail = "PKTD" + std::string(tag) + std::string(10 - std::min<size_t>(10, strlen(tag)), ' ') +
                         std::string(date + 2, 2) + std::string(date + 5, 2) + std::string(date + 8, 2) +
                         std::to_string(sqlite3_column_int(select, bookColumn)) + "/" +
                         std::to_string(sqlite3_column_int(select, citationColumn));
    detail.resize(43, ' ');
    records += detail + "\r\n";
    ids.push_back(sqlite3_column_int(select, idColumn));
  }
  sqlite3_finalize(select);
  char count[16];
  std::snprintf(count, sizeof count, "%06zu", ids.size());
  const std::string temporary = target + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  const std::string header = std::string("PKTA    1241231") + count + "YN\r\n";
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(records.data(), 1, records.size(), out);
  const std::string trailer = std::string("PKTZ") + count + "\r\n";
  std::fwrite(trailer.data(), 1, trailer.size(), out);
  std::fflush(out);
  ::fsync(fileno(out));
  std::fclose(out);
  std::filesystem::rename(temporary, target);

  Exec(db, "begin");
  sqlite3_stmt* insert = nullptr;
  const char* text = "insert into processsent (Major, CitationUnique, SentOn) values (1, ?, '2024-12-31')";
  bench::Check(sqlite3_prepare_v2(db, text, -1, &insert, nullptr), db, text);
  for (int id : ids) {
    sqlite3_bind_int(insert, 1, id);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "commit");
  return ids.size() + static_cast<size_t>(sink % 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-dmv-export", [](const std::string& folder) {
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      std::printf("dmv_export: generated %d citations\n", counts.citations);
      // The query's selection: the oldest 100,000 citations outstanding, every other one elsewhere.
      Exec(bare, "update citation set Status = case when UniqueID <= " + std::to_string(kQualifying) +
                     " then 1 when Status = 1 then 2 else Status end, archived = case when UniqueID <= " +
                     std::to_string(kQualifying) + " then 0 else archived end");
    });
    sqlite3* bare = program->bare;

    const std::string sql = tw::StatusDaysSql(1, 7, 0);
    size_t ourCount = 0, bareCount = 0;
    auto ours = [&] {
      tw::ProcDMVQuery query;
      query.setFileName(folder + "/query.txt");
      if (!query.Export()) throw std::runtime_error("the export failed: " + query.Results());
      ourCount = static_cast<size_t>(query.Affected());
    };
    auto bareSide = [&] { bareCount = BareExport(bare, sql, folder + "/bare.txt"); };
    auto forget = [&] { Exec(bare, "delete from processsent"); };
    const auto [ourSeconds, bareSeconds] = bench::BestInTurn(kRuns, ours, bareSide, forget);
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("dmv_export: ours %.1f ms, bare sqlite3 %.1f ms (best of %d; %zu and %zu records)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_export %.2f\n", ourSeconds / bareSeconds);
  });
}
