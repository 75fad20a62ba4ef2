// The notice export of 100,000 status-4 citations on the generated database of a million
// citations, against the same SQL text of the selection read bare through sqlite3 (every
// column of every row into typed locals), the same quoted comma-separated lines written with
// buffered stdio to a temporary file, flushed and renamed, and bare prepared inserts of the
// same sent-citation rows in one transaction. One untimed run of both sides first. Prints
// "ratio citation_export VALUE" (ours over bare).
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BenchSupport.h"
#include "bench/ProgramBench.h"
#include "bench/CitationData.h"
#include "broker/CitationSql.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/processes/CitationExport.h"
#include "desktop/processes/ProcNICLetter.h"
#include "desktop/processes/ProcessHelpers.h"

namespace {

constexpr int kQualifying = 100000;
const int kRuns = bench::TimedRuns(3);

using bench::Exec;

// One value between quotes, a quote inside doubled.
void Quote(std::string& line, const char* text, int length) {
  line += '"';
  for (int i = 0; i < length; ++i) {
    if (text[i] == '"') line += '"';
    line += text[i];
  }
  line += '"';
}

// The bare side: read the selection, write the same lines, record the same rows.
size_t BareExport(sqlite3* db, const std::string& sql, const std::string& target) {
  sqlite3_stmt* select = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, sql.c_str());
  // The file's columns are looked up once, by name, in file order.
  const int columns = sqlite3_column_count(select);
  std::vector<int> order;
  std::vector<bool> money;
  int idColumn = -1;
  for (const char* name : tw::process::kExportNames) {
    int found = -1;
    for (int c = 0; c < columns && found < 0; ++c)
      if (strcasecmp(sqlite3_column_name(select, c), name) == 0) found = c;
    if (found < 0) throw std::runtime_error(std::string("no column ") + name);
    order.push_back(found);
    money.push_back(strcasestr(name, "amt") != nullptr);
    if (std::strcmp(name, "UniqueID") == 0) idColumn = found;
  }
  std::vector<int> ids;
  std::string header;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i) header += ',';
    Quote(header, tw::process::kExportNames[i], static_cast<int>(std::strlen(tw::process::kExportNames[i])));
  }
  header += "\r\n";
  const std::string temporary = target + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + temporary);
  std::fwrite(header.data(), 1, header.size(), out);
  std::string line;
  char number[32];
  while (sqlite3_step(select) == SQLITE_ROW) {
    line.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      if (i) line += ',';
      const int c = order[i];
      switch (sqlite3_column_type(select, c)) {
        case SQLITE_INTEGER: {
          const int64_t v = sqlite3_column_int64(select, c);
          if (money[i]) {
            const int n = std::snprintf(number, sizeof number, "%.2f", static_cast<double>(v));
            Quote(line, number, n);
          } else {
            const auto end = std::to_chars(number, number + sizeof number, v).ptr;
            Quote(line, number, static_cast<int>(end - number));
          }
          break;
        }
        case SQLITE_FLOAT: {
          const double v = sqlite3_column_double(select, c);
          const int n = std::snprintf(number, sizeof number, money[i] ? "%.2f" : "%g", v);
          Quote(line, number, n);
          break;
        }
        case SQLITE_NULL:
          line += "\"\"";
          break;
        default:
          Quote(line, reinterpret_cast<const char*>(sqlite3_column_text(select, c)), sqlite3_column_bytes(select, c));
      }
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    ids.push_back(sqlite3_column_int(select, idColumn));
  }
  sqlite3_finalize(select);
  std::fflush(out);
  ::fsync(fileno(out));
  std::fclose(out);
  std::filesystem::rename(temporary, target);

  Exec(db, "begin");
  sqlite3_stmt* insert = nullptr;
  const char* text = "insert into processsent (Major, CitationUnique, SentOn) values (3, ?, '2024-12-31')";
  bench::Check(sqlite3_prepare_v2(db, text, -1, &insert, nullptr), db, text);
  for (int id : ids) {
    sqlite3_bind_int(insert, 1, id);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "commit");
  return ids.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-citation-export", [](const std::string& folder) {
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      std::printf("citation_export: generated %d citations\n", counts.citations);
      // The notices waiting: the oldest 100,000 citations in status 4, no other.
      Exec(bare, "update citation set Status = case when UniqueID <= " + std::to_string(kQualifying) +
                     " then 4 when Status = 4 then 2 else Status end, archived = case when UniqueID <= " +
                     std::to_string(kQualifying) + " then 0 else archived end");
    });
    sqlite3* bare = program->bare;
    auto& broker = program->broker;

    const int32_t days = static_cast<int32_t>(
        tw::process::ValueOf(broker->Request(tw::bkrConfig_Get_Value, {tw::Variant(int32_t{tw::eCfgDays}),
                                                              tw::Variant(int32_t{tw::eDaysNIC})}))
            .toLong());
    const std::string sql = tw::StatusDaysExSql(4, days);
    size_t ourCount = 0, bareCount = 0;
    auto ours = [&] {
      tw::ProcNICLetter notices;
      notices.setFileName(folder + "/notices.csv");
      notices.Export();
      ourCount = std::filesystem::file_size(folder + "/notices.csv");
    };
    auto bareSide = [&] {
      BareExport(bare, sql, folder + "/bare.csv");
      bareCount = std::filesystem::file_size(folder + "/bare.csv");
    };
    auto forget = [&] { Exec(bare, "delete from processsent"); };
    const auto [ourSeconds, bareSeconds] = bench::BestInTurn(kRuns, ours, bareSide, forget);
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("citation_export: ours %.1f ms, bare sqlite3 %.1f ms (best of %d; files of %zu and %zu bytes)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio citation_export %.2f\n", ourSeconds / bareSeconds);
  });
}
