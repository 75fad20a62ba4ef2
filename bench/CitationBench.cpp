// The citation requests against the bare client libraries, on a generated database of
// 1,000,000 citations with their transactions, on SQLite and on PostgreSQL: the citation
// search by book and number, plate, owner name and date range (bkrCitation_Filter_Ex) and
// the status-age list (bkrCitation_Status_Days). Each request runs through the broker and
// every field of every row is read into typed locals; the baseline runs the same SQL text
// that the request builds through sqlite3 or libpq and reads every field likewise. The
// "_indexed" figures set the plate and owner searches, which answer from their search
// indexes, against the plain LIKE conditions read on a copy of the data without those
// indexes; the plate search is timed again after the database has grown to three times the
// citations. Prints the details and then "ratio NAME VALUE" (request time over bare time,
// best of several runs). The PostgreSQL server is the one TARNWICK_TEST_PG names (bench/run
// starts one).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/Broker.h"
#include "broker/CitationSql.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/schema/SchemaDialect.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

namespace {

using namespace bench;

using tw::Variant;

// ---------------------------------------------------------------------------------------
// Reading every field into typed locals

// What a reader accumulates, so that no read can be optimised away and the two readers
// can be compared.
struct Sums {
  int64_t rows = 0, columns = 0, nulls = 0, textBytes = 0;
  double numbers = 0, dates = 0;
  bool agrees(const Sums& o) const {
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); };
    return rows == o.rows && columns == o.columns && nulls == o.nulls && textBytes == o.textBytes &&
           near(numbers, o.numbers) && near(dates, o.dates);
  }
};

Sums ReadRecordset(ado::Recordset& rs) {
  Sums sums;
  ado::Fields& fields = rs.Fields();
  const int n = fields.Count();
  sums.columns = n;
  for (; !rs.Eof(); rs.MoveNext()) {
    ++sums.rows;
    for (int c = 0; c < n; ++c) {
      const Variant& v = fields.Item(c).Value();
      switch (v.type()) {
        case tw::VarType::Null:
        case tw::VarType::Empty:
          ++sums.nulls;
          break;
        case tw::VarType::Integer:
        case tw::VarType::Long:
        case tw::VarType::Boolean: {
          int32_t x = v.toLong();
          sums.numbers += x;
          break;
        }
        case tw::VarType::Currency: {
          int64_t x = v.toCurrency();
          sums.numbers += static_cast<double>(x) / 10000.0;
          break;
        }
        case tw::VarType::Date: {
          double x = v.toDate();
          sums.dates += x;
          break;
        }
        case tw::VarType::String: {
          std::string x = v.str();
          sums.textBytes += static_cast<int64_t>(x.size());
          break;
        }
        default: {
          double x = v.toDouble();
          sums.numbers += x;
        }
      }
    }
  }
  return sums;
}

enum class Kind { Whole, Real, Date, Text, Bytes, Dynamic };

// What a programmer writing against sqlite3 reads each column as: the declared type of a
// table column, the stored class of an expression's value.
Kind SqliteKind(const char* declared) {
  if (!declared) return Kind::Dynamic;
  std::string t(declared);
  for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (t.find("INT") != std::string::npos) return Kind::Whole;
  if (t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos) return Kind::Date;
  if (t.find("CHAR") != std::string::npos || t.find("TEXT") != std::string::npos) return Kind::Text;
  if (t.find("FLOA") != std::string::npos || t.find("REAL") != std::string::npos || t.find("DOUB") != std::string::npos)
    return Kind::Real;
  if (t.find("BLOB") != std::string::npos) return Kind::Bytes;
  return Kind::Dynamic;
}

Sums ReadBareSqlite(sqlite3* db, const std::string& sql) {
  Sums sums;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr), db, "prepare");
  const int n = sqlite3_column_count(st);
  sums.columns = n;
  std::vector<Kind> kinds(n);
  for (int c = 0; c < n; ++c) kinds[c] = SqliteKind(sqlite3_column_decltype(st, c));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++sums.rows;
    for (int c = 0; c < n; ++c) {
      const int stored = sqlite3_column_type(st, c);
      if (stored == SQLITE_NULL) {
        ++sums.nulls;
        continue;
      }
      Kind kind = kinds[c];
      if (kind == Kind::Dynamic)
        kind = stored == SQLITE_INTEGER ? Kind::Whole : stored == SQLITE_FLOAT ? Kind::Real : Kind::Text;
      switch (kind) {
        case Kind::Whole: {
          int32_t x = sqlite3_column_int(st, c);
          sums.numbers += x;
          break;
        }
        case Kind::Real: {
          double x = sqlite3_column_double(st, c);
          sums.numbers += x;
          break;
        }
        case Kind::Date: {
          std::string_view iso(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                               static_cast<size_t>(sqlite3_column_bytes(st, c)));
          double x = tw::ParseIsoDateTime(iso).value_or(0);
          sums.dates += x;
          break;
        }
        default: {
          std::string x(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                        static_cast<size_t>(sqlite3_column_bytes(st, c)));
          sums.textBytes += static_cast<int64_t>(x.size());
        }
      }
    }
  }
  Check(rc, db, "read");
  sqlite3_finalize(st);
  return sums;
}

// The kind of each PostgreSQL type a result may hold, looked up once (domains by their
// base type), as a programmer who knows the schema would read them.
class PgKinds {
 public:
  explicit PgKinds(PGconn* db) {
    Result r = Run(db,
                   "SELECT t.oid, coalesce(b.typname, t.typname) FROM pg_type t "
                   "LEFT JOIN pg_type b ON b.oid = t.typbasetype AND t.typtype = 'd'",
                   "types");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      const Oid oid = static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
      const std::string_view name = PQgetvalue(r.get(), i, 1);
      Kind kind = Kind::Text;
      if (name == "int2" || name == "int4" || name == "int8") kind = Kind::Whole;
      else if (name == "float4" || name == "float8" || name == "numeric") kind = Kind::Real;
      else if (name == "timestamp" || name == "timestamptz" || name == "date") kind = Kind::Date;
      else if (name == "bytea") kind = Kind::Bytes;
      kinds_[oid] = kind;
    }
  }
  Kind of(Oid oid) const {
    auto it = kinds_.find(oid);
    return it == kinds_.end() ? Kind::Text : it->second;
  }

 private:
  std::map<Oid, Kind> kinds_;
};


Sums ReadBarePg(PGconn* db, const PgKinds& types, const std::string& sql) {
  Sums sums;
  Result r = Run(db, sql, "read");
  const int n = PQnfields(r.get()), rows = PQntuples(r.get());
  sums.columns = n;
  std::vector<Kind> kinds(n);
  for (int c = 0; c < n; ++c) kinds[c] = types.of(PQftype(r.get(), c));
  for (int row = 0; row < rows; ++row) {
    ++sums.rows;
    for (int c = 0; c < n; ++c) {
      if (PQgetisnull(r.get(), row, c)) {
        ++sums.nulls;
        continue;
      }
      const char* text = PQgetvalue(r.get(), row, c);
      const int length = PQgetlength(r.get(), row, c);
      switch (kinds[c]) {
        case Kind::Whole: {
          int64_t x = Parse<int64_t>(text, length);
          sums.numbers += static_cast<double>(x);
          break;
        }
        case Kind::Real: {
          double x = Parse<double>(text, length);
          sums.numbers += x;
          break;
        }
        case Kind::Date: {
          double x = tw::ParseIsoDateTime(std::string_view(text, static_cast<size_t>(length))).value_or(0);
          sums.dates += x;
          break;
        }
        default: {
          std::string x(text, static_cast<size_t>(length));
          sums.textBytes += static_cast<int64_t>(x.size());
        }
      }
    }
  }
  return sums;
}

// ---------------------------------------------------------------------------------------
// The figures


// One measured request: its keys, the SQL text it builds on the backend at hand, and the
// text the baseline reads: the same, or for a search that an index of its own serves, the
// plain condition that reads every citation, on a copy of the data without those indexes.
struct Figure {
  std::string name;
  int32_t code;
  std::vector<Variant> keys;
  bool plainBaseline = false;
  std::string sql;
  std::string bareSql;
};

std::vector<Variant> SearchKeys() {
  // As the search screen sends them with nothing filled: no status choice, "Archived"
  // and "Submitted" unticked.
  return {Variant(""), Variant(""), Variant(int32_t{0}), Variant(""), Variant(int32_t{0}), Variant(int32_t{0}),
          Variant(""), Variant(""), Variant(""), Variant(""), Variant(), Variant(""), Variant(false), Variant(false)};
}

std::vector<Figure> Figures() {
  std::vector<Figure> figures;
  auto search = [&](std::string name, std::vector<std::pair<int, Variant>> filled, bool plainBaseline = false) {
    std::vector<Variant> keys = SearchKeys();
    for (auto& [index, value] : filled) keys[static_cast<size_t>(index)] = value;
    figures.push_back({std::move(name), tw::bkrCitation_Filter_Ex, keys, plainBaseline, "", ""});
  };
  const Facts sample = FactsOf(kCitations / 2 + 17);
  search("citation_search_book", {{4, Variant(sample.book)}, {5, Variant(sample.ticket)}});
  search("citation_search_plate", {{8, Variant(Plate(7))}});
  search("citation_search_owner", {{6, Variant("MORR")}});
  search("citation_search_dates", {{0, Variant("3/1/2024")}, {1, Variant("3/7/2024")}});
  figures.push_back({"status_days", tw::bkrCitation_Status_Days,
                     {Variant(int16_t{4}), Variant(int32_t{30})}, false, "", ""});
  search("citation_search_plate_indexed", {{8, Variant(Plate(7))}}, true);
  search("citation_search_owner_indexed", {{6, Variant("MORR")}}, true);
  return figures;
}

// The figures with the SQL texts of one backend, built while the broker's connection to it
// is open (the literal writers write for the backend of that connection).
std::vector<Figure> WithSql(std::vector<Figure> figures, ado::Backend backend) {
  const tw::Dialect& dialect = tw::Dialect::For(backend);
  for (Figure& f : figures) {
    if (f.code == tw::bkrCitation_Filter_Ex) {
      f.sql = tw::CitationFilterSql(f.keys, &dialect);
      f.bareSql = f.plainBaseline ? tw::CitationFilterSql(f.keys) : f.sql;
    } else {
      f.sql = f.bareSql = tw::StatusDaysSql(f.keys[0].toInteger(), f.keys[1].toLong(), int16_t{0});
    }
  }
  return figures;
}

Sums ReadRequest(tw::Broker& broker, const Figure& f) {
  Variant result = broker.Request(f.code, f.keys);
  auto rs = result.as<ado::Recordset>();
  if (!rs) throw std::runtime_error(f.name + ": the request answered no recordset (" + result.TypeName() + ")");
  if (rs->Source() != f.sql) throw std::runtime_error(f.name + ": the request ran other SQL than the builder's:\n  " +
                                                      rs->Source() + "\n  " + f.sql);
  Sums sums = ReadRecordset(*rs);
  rs->Close();
  return sums;
}

struct Outcome {
  std::string name;
  double ratio;
};

// Times the request and the bare reading of its SQL, alternating, and answers the best
// time of each (a batch of calls per timing when one call is short).
Outcome Measure(const char* backend, const std::string& suffix, tw::Broker& broker, const Figure& f,
                const std::function<Sums(const std::string&)>& bare) {
  Sums bareSums = bare(f.bareSql), requestSums = ReadRequest(broker, f);  // also warms both up
  if (!bareSums.agrees(requestSums))
    throw std::runtime_error(f.name + ": the request and the bare reading disagree (" +
                             std::to_string(requestSums.rows) + " and " + std::to_string(bareSums.rows) + " rows)");
  const double once = Seconds([&] { bare(f.bareSql); });
  const int batch = std::clamp(static_cast<int>(0.05 / std::max(once, 1e-7)), 1, 2000);
  const int runs = TimedRuns(once > 0.5 ? 3 : once > 0.05 ? 5 : 9);
  double bestBare = 1e30, bestRequest = 1e30;
  for (int run = 0; run < runs; ++run) {
    bestBare = std::min(bestBare, Seconds([&] {
                          for (int i = 0; i < batch; ++i) bare(f.bareSql);
                        }) / batch);
    bestRequest = std::min(bestRequest, Seconds([&] {
                             for (int i = 0; i < batch; ++i) ReadRequest(broker, f);
                           }) / batch);
  }
  std::printf("%s %s: %lld rows x %lld columns; bare %s %.6f s, request %.6f s (best of %d, %d per timing)\n",
              backend, f.name.c_str(), static_cast<long long>(bareSums.rows),
              static_cast<long long>(bareSums.columns), backend, bestBare, bestRequest, runs, batch);
  std::fflush(stdout);
  return {f.name + suffix, bestRequest / bestBare};
}

void PrintRatios(const std::vector<Outcome>& outcomes) {
  // Two decimals, and two significant digits below 0.1, where the indexed searches lie.
  for (const Outcome& o : outcomes)
    std::printf(o.ratio < 0.1 ? "ratio %s %.2g\n" : "ratio %s %.2f\n", o.name.c_str(), o.ratio);
  std::fflush(stdout);
}

// The schema and its indexes as the broker creates them: bkrDB_Open and bkrDB_Upgrade on
// an empty database. The library's state is released afterwards, so that the bulk load
// runs on a connection of its own.
void CreateSchema(const std::string& connection) {
  OpenUpgradedBroker(connection);
  tw::LibraryState::Release();
}

// The best of several timings of one request.
double RequestSeconds(tw::Broker& broker, const Figure& f) {
  ReadRequest(broker, f);
  double best = 1e30;
  for (int run = 0, runs = TimedRuns(5); run < runs; ++run)
    best = std::min(best, Seconds([&] { ReadRequest(broker, f); }));
  return best;
}

const Figure& Named(const std::vector<Figure>& figures, const std::string& name) {
  for (const Figure& f : figures)
    if (f.name == name) return f;
  throw std::runtime_error("no figure " + name);
}

// The indexed plate search at the generated size and after the database has grown to three
// times as many citations (more years kept): it should barely grow.
void PrintGrowth(const char* backend, tw::Broker& broker, const Figure& plate, double before,
                 const std::function<void()>& grow) {
  const double seconds = Seconds(grow);
  const double after = RequestSeconds(broker, plate);
  std::printf("%s: citation search by plate with its index: %.6f s at %d citations, %.6f s at %d citations "
              "(%.1f s to add them)\n",
              backend, before, kCitations, after, 3 * kCitations, seconds);
  std::fflush(stdout);
}

void BenchSQLite(const std::string& folder, const std::vector<Figure>& allFigures) {
  const std::string file = folder + "/citations.db";
  const std::string plainFile = folder + "/citations-plain.db";
  ado::ConnectionString cs;
  cs.Set("Provider", "SQLite");
  cs.Set("Data Source", file);
  CreateSchema(cs.ToString());

  Generated counts;
  const double seconds = Seconds([&] {
    sqlite3* load = OpenBare(file);
    try {
      // Loaded as a database made before the search indexes: the broker builds them at its
      // next start, as an agency's database gains them.
      for (const std::string& sql : tw::Dialect::For(ado::Backend::SQLite).Schema().DropSearchIndexesSql())
        Check(sqlite3_exec(load, sql.c_str(), nullptr, nullptr, nullptr), load, "drop search indexes");
      counts = LoadCitations(load);
    } catch (...) {
      sqlite3_close_v2(load);
      throw;
    }
    sqlite3_close_v2(load);
  });
  std::printf("sqlite: generated %d citations and %d transactions in %.1f s\n", counts.citations, counts.details,
              seconds);
  // The baseline of the indexed searches reads a copy that has none of their indexes.
  std::filesystem::copy_file(file, plainFile);

  // Both sides start afresh on the loaded database: the broker as the program starts,
  // the bare reader's connection set up as the data-access layer sets up its own.
  std::shared_ptr<tw::Broker> broker;
  const double indexing = Seconds([&] { broker = OpenUpgradedBroker(cs.ToString()); });
  std::printf("sqlite: the start-up built the search indexes in %.1f s\n", indexing);
  std::fflush(stdout);
  const std::vector<Figure> figures = WithSql(allFigures, ado::Backend::SQLite);
  sqlite3* bare = OpenBare(file);
  sqlite3* plain = OpenBare(plainFile);
  std::vector<Outcome> outcomes;
  try {
    for (const Figure& f : figures)
      outcomes.push_back(Measure("sqlite3", "", *broker, f, [&](const std::string& sql) {
        return ReadBareSqlite(f.plainBaseline ? plain : bare, sql);
      }));
    const Figure& plate = Named(figures, "citation_search_plate_indexed");
    PrintGrowth("sqlite", *broker, plate, RequestSeconds(*broker, plate), [&] {
      LoadMoreCitations(bare, kCitations + 1, 3 * kCitations);
    });
  } catch (...) {
    sqlite3_close_v2(bare);
    sqlite3_close_v2(plain);
    tw::LibraryState::Release();
    throw;
  }
  sqlite3_close_v2(bare);
  sqlite3_close_v2(plain);
  tw::LibraryState::Release();
  PrintRatios(outcomes);
}

void BenchPostgreSQL(const std::vector<Figure>& allFigures) {
  const char* server = std::getenv("TARNWICK_TEST_PG");
  if (!server || !*server)
    throw std::runtime_error(
        "TARNWICK_TEST_PG is not set: run the benchmarks through bench/run, which starts a PostgreSQL server");
  const std::string database = "tw_bench_citations_" + std::to_string(getpid());
  const std::string plainDatabase = database + "_plain";
  PGconn* maintenance = OpenBarePg(server, "postgres");
  PGconn* bare = nullptr;
  PGconn* plain = nullptr;
  auto drop = [&] {
    tw::LibraryState::Release();
    for (PGconn** db : {&bare, &plain}) {
      if (*db) PQfinish(*db);
      *db = nullptr;
    }
    for (const std::string& name : {database, plainDatabase})
      PQclear(PQexec(maintenance, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
    PQfinish(maintenance);
  };
  std::vector<Outcome> outcomes;
  try {
    Run(maintenance, "CREATE DATABASE " + database, "create database");
    ado::ConnectionString cs = ado::ConnectionString::Parse(server);
    cs.Set("Database", database);
    CreateSchema(cs.ToString());

    Generated counts;
    PGconn* load = OpenBarePg(server, database);
    try {
      // Loaded as a database made before the search indexes (see BenchSQLite).
      for (const std::string& sql : tw::Dialect::For(ado::Backend::PostgreSQL).Schema().DropSearchIndexesSql())
        Run(load, sql, "drop search indexes");
      double seconds = Seconds([&] {
        counts = CopyCitations(load);
      });
      std::printf("postgresql: generated %d citations and %d transactions in %.1f s (COPY)\n", counts.citations,
                  counts.details, seconds);
      seconds = Seconds([&] {
        for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
          Run(load,
              std::string("SELECT setval(pg_get_serial_sequence('") + table +
                  "', 'uniqueid'), (SELECT max(uniqueid) FROM " + table + "))",
              "sequence");
        Run(load, "VACUUM ANALYZE", "vacuum");
      });
      std::printf("postgresql: VACUUM ANALYZE in %.1f s\n", seconds);
      std::fflush(stdout);
    } catch (...) {
      PQfinish(load);
      throw;
    }
    // Both sides start afresh: a session that has run VACUUM ANALYZE reads faster for a
    // while (its allocator keeps larger blocks), which would flatter the bare side.
    PQfinish(load);
    // The baseline of the indexed searches reads a copy that has none of their indexes.
    Run(maintenance, "CREATE DATABASE " + plainDatabase + " TEMPLATE " + database, "copy database");

    std::shared_ptr<tw::Broker> broker;
    const double indexing = Seconds([&] { broker = OpenUpgradedBroker(cs.ToString()); });
    std::printf("postgresql: the start-up built the search indexes in %.1f s\n", indexing);
    std::fflush(stdout);
    const std::vector<Figure> figures = WithSql(allFigures, ado::Backend::PostgreSQL);
    bare = OpenBarePg(server, database);
    plain = OpenBarePg(server, plainDatabase);
    const PgKinds types(bare);
    for (const Figure& f : figures)
      outcomes.push_back(Measure("libpq", "_pg", *broker, f, [&](const std::string& sql) {
        return ReadBarePg(f.plainBaseline ? plain : bare, types, sql);
      }));
    {
      // The server compiles a plan whose estimated cost passes jit_above_cost (on by
      // default): the owner search's 3,457 rows with their nine look-ups each do, and the
      // compiling costs more than the reading. Shown as detail: the same request on a
      // session that does not compile.
      const Figure& owner = Named(figures, "citation_search_owner_indexed");
      const auto connection = tw::LibraryState::Current().RequireConnection();
      connection->Execute("SET jit = off");
      std::printf("postgresql: citation search by owner with its index, on a session without JIT: %.6f s\n",
                  RequestSeconds(*broker, owner));
      connection->Execute("RESET jit");
    }
    const Figure& plate = Named(figures, "citation_search_plate_indexed");
    PrintGrowth("postgresql", *broker, plate, RequestSeconds(*broker, plate), [&] {
      CopyMoreCitations(bare, kCitations + 1, 3 * kCitations);
      // As the server's autovacuum leaves a table after a large load: the trigram indexes'
      // pending entries merged, the statistics up to date.
      Run(bare, "VACUUM ANALYZE citation", "vacuum");
    });
  } catch (...) {
    drop();
    throw;
  }
  drop();
  PrintRatios(outcomes);
}

}  // namespace

int main() {
  CountBoxes();
  tw::Clock::Set(kToday + tw::TimeSerial(9, 0, 0));
  return RunInScratchFolder("tarnwick-bench", [](const std::string& folder) {
    const std::vector<Figure> figures = Figures();
    BenchSQLite(folder, figures);
    BenchPostgreSQL(figures);
  });
}
