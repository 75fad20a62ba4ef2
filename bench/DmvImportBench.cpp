// The DMV response import of a 100,000-record layout-2 file on the generated database of a
// million citations under the schema's indexes, with the classification, against a bare
// read of the same file and split of its lines, bare prepared inserts of the same staging
// rows in one transaction through sqlite3, and the same classification statements sent
// bare. Every other record names its citation by reference (where the reference fits the
// record), the rest by plate. One untimed run of both sides first. Prints
// "ratio dmv_import VALUE" (ours over bare).
#include <sqlite3.h>

#include <algorithm>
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
constexpr int kRuns = 3;
constexpr size_t kReferenceWidth = 8;

using bench::Exec;

// `text` written into `line` from position `from` (counted from 1), cut to `width`.
void Put(std::string& line, size_t from, size_t width, const std::string& text) {
  line.replace(from - 1, std::min(width, text.size()), text.substr(0, width));
}

// A layout-2 response file answering the first kRecords citations; how many by reference.
int WriteResponseFile(sqlite3* db, const std::string& path) {
  sqlite3_stmt* select = nullptr;
  const char* sql = "select Book, Citation, Tag from citation order by UniqueID limit ?";
  bench::Check(sqlite3_prepare_v2(db, sql, -1, &select, nullptr), db, sql);
  sqlite3_bind_int(select, 1, kRecords);
  std::string bytes;
  int byReference = 0, n = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    const std::string reference =
        std::to_string(sqlite3_column_int(select, 0)) + "/" + std::to_string(sqlite3_column_int(select, 1));
    const char* tag = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
    std::string line(208, ' ');
    Put(line, 1, 4, "PKRD");
    Put(line, 5, 10, tag ? tag : "");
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
  sqlite3_finalize(select);
  std::ofstream(path, std::ios::binary) << bytes;
  return byReference;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The bare side: read and split the file, stage its rows, classify them.
size_t BareImport(sqlite3* db, const std::string& path, const std::vector<std::string>& classification) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Exec(db, "begin");
  Exec(db, "delete from dmvresponse");
  sqlite3_stmt* insert = nullptr;
  const char* text =
      "insert into dmvresponse (Tag, ResponseCode, ResponseDescription, Book, Citation, OwnerLName, OwnerFName, "
      "OwnerMName, OwnerAddr1, OwnerCity, OwnerPostal, OwnerSex, OwnerDriverLicense, OwnerDOB, Make, Year, Color, "
      "TagExpire, OwnerState, OwnerCountry) values (?,?,?,?,?,?,?,?,?,?,?,?,?,'1975-04-12',?,?,?,?,'ON','CANADA')";
  bench::Check(sqlite3_prepare_v2(db, text, -1, &insert, nullptr), db, text);
  size_t rows = 0;
  std::string_view all(bytes);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    start = end + (all.substr(end, 2) == "\r\n" ? 2 : 1);
    if (line.size() < 208 || line.substr(0, 4) != "PKRD") continue;
    auto bind = [&](int column, std::string value) {
      sqlite3_bind_text(insert, column, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    bind(1, Trimmed(line.substr(4, 10)));
    bind(2, Trimmed(line.substr(169, 6)));
    bind(3, Trimmed(line.substr(175, 29)));
    const std::string reference = Trimmed(line.substr(20, 8));
    const size_t slash = reference.find('/');
    if (slash != std::string::npos) {
      sqlite3_bind_int(insert, 4, std::stoi(reference.substr(0, slash)));
      sqlite3_bind_int(insert, 5, std::stoi(reference.substr(slash + 1)));
    } else {
      sqlite3_bind_null(insert, 4);
      sqlite3_bind_null(insert, 5);
    }
    const std::string name = Trimmed(line.substr(54, 50));
    const size_t comma1 = name.find(','), comma2 = name.find(',', comma1 + 1);
    bind(6, name.substr(0, comma1));
    bind(7, name.substr(comma1 + 1, comma2 - comma1 - 1));
    bind(8, name.substr(comma2 + 1));
    const std::string address = Trimmed(line.substr(104, 40));
    const size_t comma = address.find(',');
    bind(9, address.substr(0, comma));
    bind(10, address.substr(comma + 1));
    bind(11, Trimmed(line.substr(144, 6)));
    bind(12, Trimmed(line.substr(53, 1)));
    bind(13, Trimmed(line.substr(32, 15)));
    bind(14, Trimmed(line.substr(150, 4)));
    bind(15, Trimmed(line.substr(154, 2)));
    bind(16, Trimmed(line.substr(166, 3)));
    sqlite3_bind_int(insert, 17, std::stoi(Trimmed(line.substr(204, 4))));
    sqlite3_step(insert);
    sqlite3_reset(insert);
    ++rows;
  }
  sqlite3_finalize(insert);
  for (const std::string& statement : classification) Exec(db, statement);
  Exec(db, "commit");
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-dmv-import", [](const std::string& folder) {
    const std::string response = folder + "/response.txt";
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      // The citations the file answers wait for the DMV, renumbered into books whose
      // references fit the record's eight characters (the generated books are longer).
      Exec(bare, "update citation set Status = 3, Book = 1 + (UniqueID - 1) / 1000, Citation = (UniqueID - 1) % 1000 "
                 "where UniqueID <= " + std::to_string(kRecords));
      const int byReference = WriteResponseFile(bare, response);
      std::printf("dmv_import: generated %d citations; %d records by reference\n", counts.citations, byReference);
    });
    sqlite3* bare = program->bare;

    const std::vector<std::string> classification = tw::DMVValidateSql();
    size_t ourCount = 0, bareCount = 0;
    auto ours = [&] {
      tw::ProcDMVResponse import;
      import.setFileName(response);
      if (!import.Import()) throw std::runtime_error("the import failed: " + import.Results());
      ourCount = static_cast<size_t>(import.Affected());
    };
    auto bareSide = [&] { bareCount = BareImport(bare, response, classification); };
    const auto [ourSeconds, bareSeconds] = bench::BestInTurn(kRuns, ours, bareSide);
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("dmv_import: ours %.1f ms, bare sqlite3 %.1f ms (best of %d; %zu and %zu rows)\n", ourSeconds * 1000,
                bareSeconds * 1000, kRuns, ourCount, bareCount);
    std::printf("ratio dmv_import %.2f\n", ourSeconds / bareSeconds);
  });
}
