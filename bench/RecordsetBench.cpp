// Recordset against the bare client libraries on a generated table of 200,000 rows,
// on SQLite and on PostgreSQL: reading every field of every row, and updating 10,000
// rows in one transaction. Prints the figures as "ratio NAME VALUE" (recordset time
// over bare time, best of several runs). The PostgreSQL server is the one
// TARNWICK_TEST_PG names (bench/run starts a throwaway one).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

namespace {

using namespace bench;

constexpr int kRows = 200000;
constexpr int kUpdateStride = 20;  // every 20th row: 10,000 rows
const int kRuns = bench::TimedRuns(5);

// Column layout: id, 4 more integers, 5 texts, 5 dates, 5 doubles.
constexpr int kInts = 5, kTexts = 5, kDates = 5, kDoubles = 5;
constexpr int kFirstText = kInts, kFirstDate = kFirstText + kTexts, kFirstDouble = kFirstDate + kDates;
constexpr int kColumns = kFirstDouble + kDoubles;

// A small deterministic generator (xorshift64*).
class Generator {
 public:
  // Each call to next() advances the shared state in place, so the values a Generator yields
  // depend on the order of calls; Generate and GeneratePg must call between, text and date in the
  // same order to produce the same rows.
  explicit Generator(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  // The range is inclusive at both ends and needs high >= low; for example between(10, 60) takes
  // next() % 51 and adds 10, giving 10 to 60.
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1)); }
  std::string text() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The length of 10 to 60 characters stays within both VARCHAR(60) and the 60-character check
    // of civarchar60.
    std::string s(static_cast<size_t>(between(10, 60)), ' ');
    // Subtracting one from sizeof leaves out the terminating NUL, so only the letters, digits and
    // the space are picked.
    for (char& c : s) c = kLetters[next() % (sizeof kLetters - 1)];
    return s;
  }
  double date() {
    // Days fall in the 9,001 days from the first of January 2000 onwards.
    double day = tw::DateSerial(2000, 1, 1) + between(0, 9000);
    // Half the dates at midnight, half with a time of day.
    return next() % 2 ? day : day + tw::TimeSerial(between(0, 23), between(0, 59), between(0, 59));
  }

 private:
  uint64_t state_;
};


// Builds the SQLite table (id, i1 to i4, t0 to t4, d0 to d4, f0 to f4) and fills it with kRows
// rows through one reused prepared INSERT inside a single transaction, with dates stored as ISO
// text.
void Generate(const std::string& file) {
  sqlite3* db = OpenBare(file, /*create=*/true);
  std::string create = "CREATE TABLE bench (id INTEGER PRIMARY KEY";
  for (int i = 1; i < kInts; ++i) create += ", i" + std::to_string(i) + " INT";
  for (int i = 0; i < kTexts; ++i) create += ", t" + std::to_string(i) + " VARCHAR(60) COLLATE NOCASE";
  for (int i = 0; i < kDates; ++i) create += ", d" + std::to_string(i) + " DATETIME";
  for (int i = 0; i < kDoubles; ++i) create += ", f" + std::to_string(i) + " FLOAT";
  create += ")";
  Check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db, "create");
  std::string insert = "INSERT INTO bench VALUES (?";
  for (int c = 1; c < kColumns; ++c) insert += ",?";
  insert += ")";
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db, "prepare");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  Generator gen(20240503);
  for (int row = 1; row <= kRows; ++row) {
    // Bind positions are 1-based while the column indexes c are 0-based, hence c + 1 throughout.
    sqlite3_bind_int(st, 1, row);
    for (int c = 1; c < kInts; ++c) sqlite3_bind_int(st, c + 1, gen.between(-1000000, 1000000));
    for (int c = kFirstText; c < kFirstDate; ++c) {
      std::string text = gen.text();
      // SQLITE_TRANSIENT makes SQLite copy the text, because the local string is destroyed at the
      // end of each iteration, before the next step.
      sqlite3_bind_text(st, c + 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    for (int c = kFirstDate; c < kFirstDouble; ++c) {
      std::string iso = tw::IsoDateTime(gen.date());
      sqlite3_bind_text(st, c + 1, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
    }
    // Doubles run from 0 to 100000.00 in steps of 0.01.
    for (int c = kFirstDouble; c < kColumns; ++c) sqlite3_bind_double(st, c + 1, gen.between(0, 10000000) / 100.0);
    Check(sqlite3_step(st), db, "insert");
    // Resetting lets the same statement be stepped again; the bindings stay and are overwritten on
    // the next row.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close_v2(db);
}

// What the readers accumulate, so that no read can be optimised away.
struct Sums {
  // Each reader returns these totals, and Measure compares them with exact equality, so all
  // readers must yield the same values from every field.
  int64_t ints = 0, textBytes = 0;
  double dates = 0, doubles = 0;
  bool operator==(const Sums&) const = default;
};

// Steps through every row with one prepared statement and adds up every column by type; the loop
// stops at the first result other than SQLITE_ROW, which Check then judges.
Sums ReadBare(sqlite3* db) {
  Sums sums;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM bench", -1, &st, nullptr), db, "prepare");
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int c = 0; c < kInts; ++c) {
      int32_t v = sqlite3_column_int(st, c);
      sums.ints += v;
    }
    for (int c = kFirstText; c < kFirstDate; ++c) {
      // The text is copied into a std::string so that the bare reader also produces an owned
      // string, as str() does on the recordset side.
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                       static_cast<size_t>(sqlite3_column_bytes(st, c)));
      sums.textBytes += static_cast<int64_t>(text.size());
    }
    for (int c = kFirstDate; c < kFirstDouble; ++c) {
      std::string_view iso(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                           static_cast<size_t>(sqlite3_column_bytes(st, c)));
      // A date that fails to parse counts as 0 in the sum.
      double serial = tw::ParseIsoDateTime(iso).value_or(0);
      sums.dates += serial;
    }
    for (int c = kFirstDouble; c < kColumns; ++c) {
      double v = sqlite3_column_double(st, c);
      sums.doubles += v;
    }
  }
  Check(rc, db, "read");
  sqlite3_finalize(st);
  return sums;
}

// Reads the whole table forward-only and read-only, fetching each field either by index or by
// name; names[c] lines up with column index c, so both ways read the same column.
Sums ReadRecordset(const std::shared_ptr<ado::Connection>& conn, bool byName) {
  static const std::vector<std::string> names = [] {
    // Upper case, while the table declares them in lower case.
    std::vector<std::string> n{"ID"};
    // Adds letter+i for i from `from` up to count - 1; the integers start at 1 because ID already
    // takes index 0.
    auto add = [&](char letter, int from, int count) {
      for (int i = from; i < count; ++i) n.push_back(std::string(1, letter).append(std::to_string(i)));
    };
    add('I', 1, kInts);
    add('T', 0, kTexts);
    add('D', 0, kDates);
    add('F', 0, kDoubles);
    return n;
  }();
  Sums sums;
  auto rs = ado::Recordset::Create();
  rs->Open("SELECT * FROM bench", conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
  // Returns a reference to the field's Value, so nothing is copied until a conversion is applied.
  auto field = [&](int c) -> const tw::Variant& {
    return byName ? rs->Fields(std::string_view(names[c])).Value() : rs->Fields(c).Value();
  };
  while (!rs->Eof()) {
    for (int c = 0; c < kInts; ++c) {
      int32_t v = field(c).toLong();
      sums.ints += v;
    }
    for (int c = kFirstText; c < kFirstDate; ++c) {
      std::string text = field(c).str();
      sums.textBytes += static_cast<int64_t>(text.size());
    }
    for (int c = kFirstDate; c < kFirstDouble; ++c) {
      double serial = field(c).toDate();
      sums.dates += serial;
    }
    for (int c = kFirstDouble; c < kColumns; ++c) {
      double v = field(c).toDouble();
      sums.doubles += v;
    }
    rs->MoveNext();
  }
  rs->Close();
  return sums;
}

// The new values of an updated row, different on every run.
struct Change {
  int32_t number;
  std::string text;
  double date;
};
// Gives, for example, id 40 on run 3: number 283, text "changed 40 on run 3", and a date 40 days
// after the first of January 2024 at 03:30:00; an even run leaves the time at midnight.
Change ChangeFor(int id, int run) {
  return {id * 7 + run, "changed " + std::to_string(id) + " on run " + std::to_string(run),
          tw::DateSerial(2024, 1, 1) + id % 365 + (run % 2 ? tw::TimeSerial(run, 30, 0) : 0)};
}

// BEGIN IMMEDIATE takes the write lock at the start of the transaction; the UPDATE's four
// parameters are bound in the order i1, t1, d1, id.
void UpdateBare(sqlite3* db, sqlite3_stmt* update, int run) {
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
  for (int id = kUpdateStride; id <= kRows; id += kUpdateStride) {
    Change change = ChangeFor(id, run);
    std::string iso = tw::IsoDateTime(change.date);
    sqlite3_bind_int(update, 1, change.number);
    // SQLITE_STATIC is enough here, because change.text and iso outlive the step and reset of the
    // same iteration.
    sqlite3_bind_text(update, 2, change.text.data(), static_cast<int>(change.text.size()), SQLITE_STATIC);
    sqlite3_bind_text(update, 3, iso.data(), static_cast<int>(iso.size()), SQLITE_STATIC);
    sqlite3_bind_int(update, 4, id);
    Check(sqlite3_step(update), db, "update");
    sqlite3_reset(update);
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The recordset must already be open on the rows to change; the Field references are looked up
// once and then follow the current row as the loop moves.
void UpdateRecordset(ado::Connection& conn, ado::Recordset& rs, int run) {
  ado::Field& id = rs.Fields("id");
  ado::Field& number = rs.Fields("i1");
  ado::Field& text = rs.Fields("t1");
  ado::Field& date = rs.Fields("d1");
  conn.BeginTrans();
  // MoveFirst is needed because the recordset was opened before this call and its cursor may not
  // be on the first row.
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
    Change change = ChangeFor(id.Value().toLong(), run);
    number.setValue(tw::Variant(change.number));
    text.setValue(tw::Variant(std::move(change.text)));
    date.setValue(tw::Variant::Date(change.date));
    rs.Update();
  }
  conn.CommitTrans();
}

// ---- PostgreSQL ----




// The same table as on SQLite, with the schema's PostgreSQL types: a case-insensitive
// text of 60 characters is the domain civarchar60 over citext; dates are whole seconds.
void GeneratePg(PGconn* db) {
  // The citext extension has to exist before the domain that is built on it.
  Run(db,
      "CREATE EXTENSION IF NOT EXISTS citext;"
      "CREATE DOMAIN civarchar60 AS citext CHECK (char_length(VALUE) <= 60)",
      "types");
  std::string create = "CREATE TABLE bench (id integer PRIMARY KEY";
  for (int i = 1; i < kInts; ++i) create += ", i" + std::to_string(i) + " integer";
  for (int i = 0; i < kTexts; ++i) create += ", t" + std::to_string(i) + " civarchar60";
  for (int i = 0; i < kDates; ++i) create += ", d" + std::to_string(i) + " timestamp(0)";
  for (int i = 0; i < kDoubles; ++i) create += ", f" + std::to_string(i) + " float8";
  create += ")";
  Run(db, create.c_str(), "create");
  // COPY in text format expects one line per row, with fields separated by tabs and a newline at
  // the end.
  Result copy(PQexec(db, "COPY bench FROM STDIN"));
  if (PQresultStatus(copy.get()) != PGRES_COPY_IN) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db));
  // The same seed and the same order of calls as in Generate produce the same values.
  Generator gen(20240503);  // the rows SQLite holds
  std::string line;
  char digits[32];
  auto number = [&](auto v) {
    // For a double, to_chars writes the shortest text that reads back to the same value.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    line.append(digits, end);
  };
  for (int row = 1; row <= kRows; ++row) {
    line.clear();
    number(row);
    for (int c = 1; c < kInts; ++c) line += '\t', number(gen.between(-1000000, 1000000));
    for (int c = kFirstText; c < kFirstDate; ++c) line += '\t', line += gen.text();
    for (int c = kFirstDate; c < kFirstDouble; ++c) line += '\t', line += tw::IsoDateTime(gen.date());
    for (int c = kFirstDouble; c < kColumns; ++c) line += '\t', number(gen.between(0, 10000000) / 100.0);
    line += '\n';
    if (PQputCopyData(db, line.data(), static_cast<int>(line.size())) != 1)
      throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db));
  }
  if (PQputCopyEnd(db, nullptr) != 1) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db));
  // After PQputCopyEnd, the first result reports the outcome of the COPY; the loop below drains
  // any further results so that the connection can take the next command.
  Result done(PQgetResult(db));
  if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db));
  while (PGresult* r = PQgetResult(db)) PQclear(r);
  Run(db, "VACUUM ANALYZE bench", "vacuum");
}


// The text result of "SELECT *", every field parsed into a typed local.
Sums ReadBarePg(PGconn* db) {
  // Fetches the whole result with one PQexec and parses each text field into a typed local before
  // adding it up.
  Sums sums;
  Result r = Run(db, "SELECT * FROM bench", "read");
  const int rows = PQntuples(r.get());
  for (int row = 0; row < rows; ++row) {
    for (int c = 0; c < kInts; ++c) {
      int32_t v = Parse<int32_t>(PQgetvalue(r.get(), row, c), PQgetlength(r.get(), row, c));
      sums.ints += v;
    }
    for (int c = kFirstText; c < kFirstDate; ++c) {
      std::string text(PQgetvalue(r.get(), row, c), static_cast<size_t>(PQgetlength(r.get(), row, c)));
      sums.textBytes += static_cast<int64_t>(text.size());
    }
    for (int c = kFirstDate; c < kFirstDouble; ++c) {
      std::string_view iso(PQgetvalue(r.get(), row, c), static_cast<size_t>(PQgetlength(r.get(), row, c)));
      double serial = tw::ParseIsoDateTime(iso).value_or(0);
      sums.dates += serial;
    }
    for (int c = kFirstDouble; c < kColumns; ++c) {
      double v = Parse<double>(PQgetvalue(r.get(), row, c), PQgetlength(r.get(), row, c));
      sums.doubles += v;
    }
  }
  return sums;
}

// One prepared UPDATE by key per row, in one transaction.
void UpdateBarePg(PGconn* db, int run) {
  // Runs the statement named "update" that BenchPostgreSQL prepares, so it can only be called
  // after that PQprepare.
  Run(db, "BEGIN", "begin");
  std::string number, id;
  for (int key = kUpdateStride; key <= kRows; key += kUpdateStride) {
    Change change = ChangeFor(key, run);
    std::string iso = tw::IsoDateTime(change.date);
    number = std::to_string(change.number);
    id = std::to_string(key);
    const char* values[] = {number.c_str(), change.text.c_str(), iso.c_str(), id.c_str()};
    // With null lengths and formats, all four parameters are sent as text, and the result is
    // requested as text.
    Result r(PQexecPrepared(db, "update", 4, values, nullptr, nullptr, 0));
    // PQcmdTuples must read "1": each key matches exactly one row.
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK || std::string_view(PQcmdTuples(r.get())) != "1")
      throw std::runtime_error(std::string("update: ") + PQerrorMessage(db));
  }
  Run(db, "COMMIT", "commit");
}


// Runs both measures on one backend and prints their figures under `suffix`.
template <class ReadBareFn, class UpdateBareFn>
void Measure(const char* backend, const char* suffix, const std::shared_ptr<ado::Connection>& conn,
             ReadBareFn readBare, UpdateBareFn updateBare) {
  // Reading every field of every row.
  double bestBare = 1e9, bestRecordset = 1e9, bestByName = 1e9;
  Sums bareSums, recordsetSums, byNameSums;
  // Bare and recordset reads take turns on every run and only the best time of each is kept; the
  // by-name read gets two runs and is reported but does not enter a ratio.
  for (int run = 0; run < kRuns; ++run) {
    bestBare = std::min(bestBare, Seconds([&] { bareSums = readBare(); }));
    bestRecordset = std::min(bestRecordset, Seconds([&] { recordsetSums = ReadRecordset(conn, false); }));
  }
  for (int run = 0; run < 2; ++run)
    bestByName = std::min(bestByName, Seconds([&] { byNameSums = ReadRecordset(conn, true); }));
  // Only the sums from the last run of each reader are compared.
  if (!(bareSums == recordsetSums) || !(bareSums == byNameSums)) throw std::runtime_error("the readers disagree");
  std::printf("read: bare %s %.3f s, recordset %.3f s (fields by index), %.3f s (fields by name)\n", backend,
              bestBare, bestRecordset, bestByName);

  // Updating 10,000 rows, three columns each, in one transaction.
  const std::string subset = "SELECT * FROM bench WHERE id % " + std::to_string(kUpdateStride) + " = 0";
  double bestBareUpdate = 1e9, bestRecordsetUpdate = 1e9;
  // The shared counter gives the bare update the odd run numbers and the recordset update the even
  // ones, so every update writes values that differ from the ones already stored.
  int run = 0;
  for (int i = 0; i < kRuns; ++i) {
    bestBareUpdate = std::min(bestBareUpdate, Seconds([&] { updateBare(++run); }));
    auto rs = ado::Recordset::Create();
    // The recordset is opened and counted outside the timed part, so only the update loop is
    // measured.
    rs->Open(subset, conn, ado::adOpenDynamic, ado::adLockOptimistic);
    if (rs->RecordCount() != kRows / kUpdateStride) throw std::runtime_error("unexpected row count");
    bestRecordsetUpdate = std::min(bestRecordsetUpdate, Seconds([&] { UpdateRecordset(*conn, *rs, ++run); }));
  }
  std::printf("update %d rows: bare %s %.3f s, recordset %.3f s\n", kRows / kUpdateStride, backend, bestBareUpdate,
              bestRecordsetUpdate);
  std::printf("ratio recordset_read_%s %.2f\n", suffix, bestRecordset / bestBare);
  std::printf("ratio recordset_update_%s %.2f\n", suffix, bestRecordsetUpdate / bestBareUpdate);
}

void BenchSQLite(const std::string& folder) {
  const std::string file = folder + "/bench.db";
  double generated = Seconds([&] { Generate(file); });
  std::printf("sqlite: generated %d rows x %d columns in %.2f s\n", kRows, kColumns, generated);

  // The bare handle and the ADO connection are open on the same file at the same time.
  sqlite3* bare = OpenBare(file);
  auto conn = ado::Connection::Create();
  conn->Open("Provider=SQLite;Data Source=\"" + file + "\"");
  sqlite3_stmt* update = nullptr;
  Check(sqlite3_prepare_v2(bare, "UPDATE bench SET i1 = ?, t1 = ?, d1 = ? WHERE id = ?", -1, &update, nullptr), bare,
        "prepare");
  try {
    Measure("sqlite3", "sqlite", conn, [&] { return ReadBare(bare); }, [&](int run) { UpdateBare(bare, update, run); });
  } catch (...) {
    sqlite3_finalize(update);
    sqlite3_close_v2(bare);
    throw;
  }
  sqlite3_finalize(update);
  conn->Close();
  sqlite3_close_v2(bare);
}

void BenchPostgreSQL() {
  const char* server = std::getenv("TARNWICK_TEST_PG");
  if (!server || !*server)
    throw std::runtime_error(
        "TARNWICK_TEST_PG is not set: run the benchmarks through bench/run, which starts a PostgreSQL server");
  // The process id in the name keeps concurrent runs from using the same database.
  const std::string database = "tw_bench_" + std::to_string(getpid());
  PGconn* maintenance = OpenBarePg(server, "postgres");
  PGconn* bare = nullptr;
  // Closes the bare connection first, then drops the database; WITH (FORCE) ends any sessions
  // still attached, such as the ADO connection when an exception skipped its Close. It runs on
  // both the success and the failure path.
  auto drop = [&] {
    if (bare) PQfinish(bare);
    bare = nullptr;
    PQclear(PQexec(maintenance, ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str()));
    PQfinish(maintenance);
  };
  try {
    Run(maintenance, ("CREATE DATABASE " + database).c_str(), "create database");
    bare = OpenBarePg(server, database);
    double generated = Seconds([&] { GeneratePg(bare); });
    std::printf("postgresql: generated %d rows x %d columns in %.2f s\n", kRows, kColumns, generated);
    Result prepared(PQprepare(bare, "update", "UPDATE bench SET i1 = $1, t1 = $2, d1 = $3 WHERE id = $4", 0, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(std::string("prepare: ") + PQerrorMessage(bare));

    // The server's connection string is reused with its Database replaced by the scratch database.
    ado::ConnectionString cs = ado::ConnectionString::Parse(server);
    cs.Set("Database", database);
    auto conn = ado::Connection::Create();
    conn->Open(cs.ToString());
    Measure("libpq", "pg", conn, [&] { return ReadBarePg(bare); }, [&](int run) { UpdateBarePg(bare, run); });
    conn->Close();
  } catch (...) {
    drop();
    throw;
  }
  drop();
}

}  // namespace

int main() {
  // SQLite runs first; an exception thrown there prevents the PostgreSQL measure from running.
  return RunInScratchFolder("tarnwick-bench", [](const std::string& folder) {
    BenchSQLite(folder);
    BenchPostgreSQL();
  });
}
