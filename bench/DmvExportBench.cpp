// The DMV query export in layout 2 of 100,000 qualifying citations on the generated database
// of a million citations under the schema's indexes, against the same SQL text of the
// selection read bare through sqlite3 (every column of every row into typed locals), the
// same bytes written with buffered stdio to a temporary file, flushed and renamed, and the
// same rows (the citations sent, and the file that carries them) inserted bare in one
// transaction, one statement per table over a list of the ids. One untimed run of both
// sides first. The same on PostgreSQL against libpq, the best plain program for the work: the
// selection prepared, each table's rows inserted in one round trip (one prepared statement
// over an array of the ids). Where the two files differ is printed. Prints "ratio dmv_export VALUE"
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
constexpr int kRuns = 3;

using bench::Exec;

// The query's selection: the oldest 100,000 citations outstanding, every other one elsewhere.
const std::string kQualify = "update citation set Status = case when UniqueID <= " + std::to_string(kQualifying) +
                             " then 1 when Status = 1 then 2 else Status end, archived = case when UniqueID <= " +
                             std::to_string(kQualifying) + " then 0 else archived end";

// Between runs both sides start again from nothing recorded.
const std::string kForget = "delete from processsent; delete from processfile";

// One detail record of layout 2 from the selection's values.
std::string Detail(const char* tag, const char* date, int book, int citation) {
  std::string detail = "PKTD" + std::string(tag) + std::string(10 - std::min<size_t>(10, strlen(tag)), ' ') +
                       std::string(date + 2, 2) + std::string(date + 5, 2) + std::string(date + 8, 2) +
                       std::to_string(book) + "/" + std::to_string(citation);
  detail.resize(43, ' ');
  return detail + "\r\n";
}

// The run's date in the header's form: the century (1 for 2000 on) and yymmdd, from the
// clock both sides read.
std::string HeaderDate() {
  const tw::DateParts today = tw::SplitDate(tw::Clock::Today());
  char text[16];
  std::snprintf(text, sizeof text, "%d%02d%02d%02d", today.year / 100 - 19, today.year % 100, today.month, today.day);
  return text;
}

// When the sent rows were sent: the clock's time, as the program records it.
std::string SentOn() { return tw::IsoDateTime(tw::Clock::Now()); }

// The name a file is recorded under: its absolute path.
std::string Recorded(const std::string& target) {
  return std::filesystem::absolute(target).lexically_normal().string();
}

// The records between header and trailer written with stdio to a temporary file, flushed
// and renamed onto the target.
void WriteFile(const std::string& records, size_t count, const std::string& target) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06zu", count);
  const std::string temporary = target + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  const std::string header = "PKTA    " + HeaderDate() + digits + "YN\r\n";
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(records.data(), 1, records.size(), out);
  const std::string trailer = std::string("PKTZ") + digits + "\r\n";
  std::fwrite(trailer.data(), 1, trailer.size(), out);
  std::fflush(out);
  ::fsync(fileno(out));
  std::fclose(out);
  std::filesystem::rename(temporary, target);
}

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
    records += Detail(tag, reinterpret_cast<const char*>(sqlite3_column_text(select, dateColumn)),
                      sqlite3_column_int(select, bookColumn), sqlite3_column_int(select, citationColumn));
    ids.push_back(sqlite3_column_int(select, idColumn));
  }
  sqlite3_finalize(select);
  WriteFile(records, ids.size(), target);

  // Which citations were sent, and which file carries them: one statement per table over
  // the ids as a JSON list (a statement per row steps 200,000 times).
  std::string list = "[";
  for (int id : ids) {
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  list += ']';
  Exec(db, "begin");
  const std::string sentOn = SentOn(), file = Recorded(target);
  const char* sent = "insert into processsent (Major, CitationUnique, SentOn) select 1, value, ? from json_each(?)";
  const char* carried = "insert into processfile (Major, FileName, CitationUnique) select 1, ?, value from json_each(?)";
  for (const auto& [text, value] : {std::pair{sent, &sentOn}, std::pair{carried, &file}}) {
    sqlite3_stmt* insert = nullptr;
    bench::Check(sqlite3_prepare_v2(db, text, -1, &insert, nullptr), db, text);
    sqlite3_bind_text(insert, 1, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, list.data(), static_cast<int>(list.size()), SQLITE_STATIC);
    bench::Check(sqlite3_step(insert), db, text);
    sqlite3_finalize(insert);
  }
  Exec(db, "commit");
  return ids.size() + static_cast<size_t>(sink % 2);
}

// The same through libpq: the selection's statement prepared and run once, every value of
// every row read into a typed local by its column's type, the same records written, and
// the sent rows inserted by one prepared statement over an array of their ids.
size_t BareExportPg(PGconn* db, const std::string& sql, const std::string& target) {
  bench::Result select(PQprepare(db, "selection", sql.c_str(), 0, nullptr));
  if (PQresultStatus(select.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
  const bench::Result selection(PQexecPrepared(db, "selection", 0, nullptr, nullptr, nullptr, 0));
  if (PQresultStatus(selection.get()) != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(db));
  bench::Run(db, "deallocate selection", "deallocate");
  PGresult* r = selection.get();
  const int columns = PQnfields(r);
  int tagColumn = -1, idColumn = -1, bookColumn = -1, citationColumn = -1, dateColumn = -1;
  std::vector<bool> numeric(columns);
  for (int c = 0; c < columns; ++c) {
    const char* name = PQfname(r, c);
    if (strcasecmp(name, "Tag") == 0) tagColumn = c;
    if (strcasecmp(name, "UniqueID") == 0) idColumn = c;
    if (strcasecmp(name, "Book") == 0) bookColumn = c;
    if (strcasecmp(name, "Citation") == 0) citationColumn = c;
    if (strcasecmp(name, "CitDate") == 0) dateColumn = c;
    const Oid type = PQftype(r, c);
    numeric[c] = type == 20 || type == 21 || type == 23 || type == 700 || type == 701 || type == 1700;
  }
  std::vector<std::string> ids;
  std::string records;
  int64_t sink = 0;
  for (int row = 0; row < PQntuples(r); ++row) {
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(r, row, c)) continue;
      if (numeric[c]) {
        sink += static_cast<int64_t>(std::strtod(PQgetvalue(r, row, c), nullptr));
      } else {
        const std::string text(PQgetvalue(r, row, c), PQgetlength(r, row, c));
        sink += static_cast<int64_t>(text.size());
      }
    }
    if (PQgetisnull(r, row, tagColumn)) continue;
    const char* tag = PQgetvalue(r, row, tagColumn);
    if (std::string(tag) == "NONE") continue;
    records += Detail(tag, PQgetvalue(r, row, dateColumn), std::atoi(PQgetvalue(r, row, bookColumn)),
                      std::atoi(PQgetvalue(r, row, citationColumn)));
    ids.emplace_back(PQgetvalue(r, row, idColumn));
  }
  WriteFile(records, ids.size(), target);

  // The rows in one round trip: one prepared statement over an array of the ids (a
  // statement per row would measure 100,000 round trips, not the work).
  std::string array = "{";
  for (const std::string& id : ids) {
    if (array.size() > 1) array += ',';
    array += id;
  }
  array += '}';
  const std::string sentOn = SentOn(), file = Recorded(target);
  bench::Run(db, "begin", "begin");
  const struct {
    const char* sql;
    const char* value;
  } inserts[] = {
      {"insert into processsent (Major, CitationUnique, SentOn) select 1, unnest($1::integer[]), $2::timestamp",
       sentOn.c_str()},
      {"insert into processfile (Major, FileName, CitationUnique) select 1, $2, unnest($1::integer[])", file.c_str()},
  };
  for (const auto& insert : inserts) {
    bench::Result prepared(PQprepare(db, "", insert.sql, 2, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
    const char* values[] = {array.c_str(), insert.value};
    bench::Result done(PQexecPrepared(db, "", 2, values, nullptr, nullptr, 0));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK || std::to_string(ids.size()) != PQcmdTuples(done.get()))
      throw std::runtime_error(std::string("insert: ") + PQerrorMessage(db));
  }
  bench::Run(db, "commit", "commit");
  return ids.size() + static_cast<size_t>(sink % 2);
}

// Whether both sides wrote the same file; where they part is printed as a detail.
void CompareFiles(const char* name, const std::string& ours, const std::string& bare) {
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string a = bytes(ours), b = bytes(bare);
  if (a == b) return;
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  std::printf("%s: the files differ (%zu and %zu bytes), from \"%s\" against \"%s\"\n", name, a.size(), b.size(),
              a.substr(line, 60).c_str(), b.substr(line, 60).c_str());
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
    CompareFiles("dmv_export", folder + "/query.txt", folder + "/bare.txt");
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
    CompareFiles("dmv_export_pg", folder + "/query.txt", folder + "/bare.txt");
    std::printf("dmv_export_pg: ours %.1f ms, bare libpq %.1f ms (best of %d; %zu and %zu records)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_export_pg %.2f\n", ourSeconds / bareSeconds);
  });
  return sqlite != 0 ? sqlite : postgres;
}
