// The DMV response import of a 100,000-record layout-2 file on the generated database of a
// million citations under the schema's indexes, with the classification, against a bare
// read of the same file and split of its lines, bare prepared inserts of the same staging
// rows in one transaction through sqlite3, and the same classification statements sent
// bare. Every other record names its citation by reference (where the reference fits the
// record), the rest by plate. One untimed run of both sides first. The same on PostgreSQL
// against libpq. Prints "ratio dmv_import VALUE" and "ratio dmv_import_pg VALUE" (ours over
// bare).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/ProgramBench.h"
#include "bench/CitationData.h"
#include "broker/DMVSql.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "desktop/processes/ProcDMVResponse.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

constexpr int kRecords = 100000;
const int kRuns = bench::TimedRuns(3);
constexpr size_t kReferenceWidth = 8;

using bench::Exec;

// `text` written into `line` from position `from` (counted from 1), cut to `width`.
void Put(std::string& line, size_t from, size_t width, const std::string& text) {
  line.replace(from - 1, std::min(width, text.size()), text.substr(0, width));
}

// A citation the response file answers.
struct Answered {
  int book = 0, citation = 0;
  std::string tag;
};

// The citations the file answers: the first kRecords.
const std::string kAnsweredSql = "select Book, Citation, Tag from citation order by UniqueID limit " + std::to_string(kRecords);

std::vector<Answered> AnsweredCitations(sqlite3* db) {
  sqlite3_stmt* select = nullptr;
  bench::Check(sqlite3_prepare_v2(db, kAnsweredSql.c_str(), -1, &select, nullptr), db, kAnsweredSql.c_str());
  std::vector<Answered> answered;
  while (sqlite3_step(select) == SQLITE_ROW) {
    const char* tag = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
    answered.push_back({sqlite3_column_int(select, 0), sqlite3_column_int(select, 1), tag ? tag : ""});
  }
  sqlite3_finalize(select);
  return answered;
}

std::vector<Answered> AnsweredCitations(PGconn* db) {
  const bench::Result rows = bench::Run(db, kAnsweredSql, "answered");
  std::vector<Answered> answered;
  for (int row = 0; row < PQntuples(rows.get()); ++row)
    answered.push_back({std::atoi(PQgetvalue(rows.get(), row, 0)), std::atoi(PQgetvalue(rows.get(), row, 1)),
                        PQgetvalue(rows.get(), row, 2)});
  return answered;
}

// A layout-2 response file answering the citations; how many by reference.
int WriteResponseFile(const std::vector<Answered>& answered, const std::string& path) {
  std::string bytes;
  int byReference = 0, n = 0;
  for (const Answered& a : answered) {
    const std::string reference = std::to_string(a.book) + "/" + std::to_string(a.citation);
    std::string line(208, ' ');
    Put(line, 1, 4, "PKRD");
    Put(line, 5, 10, a.tag);
    if (n++ % 2 == 0 && reference.size() <= kReferenceWidth) {
      Put(line, 21, kReferenceWidth, reference);
      ++byReference;
    }
    Put(line, 33, 15, "A1234567890123");
    Put(line, 48, 6, "750412");
    Put(line, 54, 1, "M");
    Put(line, 55, 50, "SMITH,JOHN,PAUL");
    Put(line, 105, 40, "12 ELM STREET,TORONTO");
    Put(line, 145, 6, "M5V2T6");
    Put(line, 151, 4, "FORD");
    Put(line, 155, 2, "19");
    Put(line, 167, 3, "BLU");
    Put(line, 170, 6, n % 50 ? "OK" : "NOREC");
    Put(line, 176, 29, n % 50 ? "VEHICLE FOUND" : "PLATE NOT ON FILE");
    Put(line, 205, 4, "0412");
    bytes += line + "\r\n";
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return byReference;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The staging row's values of a detail record, in the order of kInsert's parameters; book
// and citation empty when the record names no reference.
using Values = std::array<std::string, 17>;

constexpr const char* kInsert =
    "insert into dmvresponse (Tag, ResponseCode, ResponseDescription, Book, Citation, OwnerLName, OwnerFName, "
    "OwnerMName, OwnerAddr1, OwnerCity, OwnerPostal, OwnerSex, OwnerDriverLicense, OwnerDOB, Make, Year, Color, "
    "TagExpire, OwnerState, OwnerCountry) values (?,?,?,?,?,?,?,?,?,?,?,?,?,'1975-04-12',?,?,?,?,'ON','CANADA')";

// Reads the file and splits each detail record into its values.
size_t ForEachRecord(const std::string& path, const std::function<void(const Values&)>& stage) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t rows = 0;
  std::string_view all(bytes);
  Values v;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    start = end + (all.substr(end, 2) == "\r\n" ? 2 : 1);
    if (line.size() < 208 || line.substr(0, 4) != "PKRD") continue;
    v[0] = Trimmed(line.substr(4, 10));
    v[1] = Trimmed(line.substr(169, 6));
    v[2] = Trimmed(line.substr(175, 29));
    const std::string reference = Trimmed(line.substr(20, 8));
    const size_t slash = reference.find('/');
    v[3] = slash != std::string::npos ? std::to_string(std::stoi(reference.substr(0, slash))) : std::string();
    v[4] = slash != std::string::npos ? std::to_string(std::stoi(reference.substr(slash + 1))) : std::string();
    const std::string name = Trimmed(line.substr(54, 50));
    const size_t comma1 = name.find(','), comma2 = name.find(',', comma1 + 1);
    v[5] = name.substr(0, comma1);
    v[6] = name.substr(comma1 + 1, comma2 - comma1 - 1);
    v[7] = name.substr(comma2 + 1);
    const std::string address = Trimmed(line.substr(104, 40));
    const size_t comma = address.find(',');
    v[8] = address.substr(0, comma);
    v[9] = address.substr(comma + 1);
    v[10] = Trimmed(line.substr(144, 6));
    v[11] = Trimmed(line.substr(53, 1));
    v[12] = Trimmed(line.substr(32, 15));
    v[13] = Trimmed(line.substr(150, 4));
    v[14] = Trimmed(line.substr(154, 2));
    v[15] = Trimmed(line.substr(166, 3));
    v[16] = std::to_string(std::stoi(Trimmed(line.substr(204, 4))));
    stage(v);
    ++rows;
  }
  return rows;
}

// The bare side: read and split the file, stage its rows, classify them.
size_t BareImport(sqlite3* db, const std::string& path, const std::vector<std::string>& classification) {
  Exec(db, "begin");
  Exec(db, "delete from dmvresponse");
  sqlite3_stmt* insert = nullptr;
  bench::Check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), db, kInsert);
  const size_t rows = ForEachRecord(path, [&](const Values& v) {
    for (int column = 1; column <= 17; ++column) {
      const std::string& value = v[column - 1];
      if ((column == 4 || column == 5) && value.empty()) {
        sqlite3_bind_null(insert, column);
      } else if (column == 4 || column == 5 || column == 17) {
        sqlite3_bind_int(insert, column, std::stoi(value));
      } else {
        sqlite3_bind_text(insert, column, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  });
  sqlite3_finalize(insert);
  for (const std::string& statement : classification) Exec(db, statement);
  Exec(db, "commit");
  return rows;
}

// The same through libpq: one prepared statement, the values as text parameters.
size_t BareImportPg(PGconn* db, const std::string& path, const std::vector<std::string>& classification) {
  bench::Run(db, "begin", "begin");
  bench::Run(db, "delete from dmvresponse", "purge");
  std::string text = kInsert;
  int number = 0;
  for (size_t at; (at = text.find('?')) != std::string::npos;) text.replace(at, 1, "$" + std::to_string(++number));
  bench::Result prepared(PQprepare(db, "", text.c_str(), 17, nullptr));
  if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
  const size_t rows = ForEachRecord(path, [&](const Values& v) {
    const char* values[17];
    for (int i = 0; i < 17; ++i) values[i] = (i == 3 || i == 4) && v[i].empty() ? nullptr : v[i].c_str();
    bench::Result done(PQexecPrepared(db, "", 17, values, nullptr, nullptr, 0));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
  });
  for (const std::string& statement : classification) bench::Run(db, statement, "classify");
  bench::Run(db, "commit", "commit");
  return rows;
}

// Our import of the file on the program's database.
size_t OurImport(const std::string& response) {
  tw::ProcDMVResponse import;
  import.setFileName(response);
  if (!import.Import()) throw std::runtime_error("the import failed: " + import.Results());
  return static_cast<size_t>(import.Affected());
}

// The citations the file answers wait for the DMV, renumbered into books whose references
// fit the record's eight characters (the generated books are longer).
const std::string kWaiting = "update citation set Status = 3, Book = 1 + (UniqueID - 1) / 1000, Citation = (UniqueID - 1) % 1000 "
                             "where UniqueID <= " + std::to_string(kRecords);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::vector<std::string> classification = tw::DMVValidateSql();
  const int sqlite = bench::RunInScratchFolder("tarnwick-dmv-import", [&](const std::string& folder) {
    const std::string response = folder + "/response.txt";
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      Exec(bare, kWaiting);
      const int byReference = WriteResponseFile(AnsweredCitations(bare), response);
      std::printf("dmv_import: generated %d citations; %d records by reference\n", counts.citations, byReference);
    });
    size_t ourCount = 0, bareCount = 0;
    const auto [ourSeconds, bareSeconds] =
        bench::BestInTurn(kRuns, [&] { ourCount = OurImport(response); },
                          [&] { bareCount = BareImport(program->bare, response, classification); });
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("dmv_import: ours %.1f ms, bare sqlite3 %.1f ms (best of %d; %zu and %zu rows)\n", ourSeconds * 1000,
                bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_import %.2f\n", ourSeconds / bareSeconds);
  });
  const int postgres = bench::RunInScratchFolder("tarnwick-dmv-import-pg", [&](const std::string& folder) {
    const std::string response = folder + "/response.txt";
    bench::GeneratedProgramPg program(folder, "tw_bench_dmv_import", [&](PGconn* bare, const bench::Generated& counts) {
      bench::Run(bare, kWaiting, "waiting");
      const int byReference = WriteResponseFile(AnsweredCitations(bare), response);
      std::printf("dmv_import_pg: generated %d citations; %d records by reference\n", counts.citations, byReference);
    });
    size_t ourCount = 0, bareCount = 0;
    const auto [ourSeconds, bareSeconds] =
        bench::BestInTurn(kRuns, [&] { ourCount = OurImport(response); },
                          [&] { bareCount = BareImportPg(program.bare, response, classification); });
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("dmv_import_pg: ours %.1f ms, bare libpq %.1f ms (best of %d; %zu and %zu rows)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_import_pg %.2f\n", ourSeconds / bareSeconds);
  });
  return sqlite != 0 ? sqlite : postgres;
}
