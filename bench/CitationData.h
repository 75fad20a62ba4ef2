// The generated desktop database the benchmarks share: a million citations (fewer with
// TARNWICK_BENCH_CITATIONS) with their transactions, officers, ordinances, locations and
// owners, written straight into a database that already holds the current schema.
#pragma once

#include <string>

typedef struct sqlite3 sqlite3;
typedef struct pg_conn PGconn;

namespace bench {

/// How many citations are generated (CitationCount()).
extern const int kCitations;
constexpr int kBookSize = 50;
constexpr int kFirstBook = 10001;
constexpr int kFirstTicket = 1000001;
constexpr int kDays = 1461;  ///< citations fall on 2021-01-01 to 2024-12-31
extern const double kFirstDay;
/// Today for requests on the generated data: a few days after the last citation.
extern const double kToday;

/// What one generated citation is made from; the same id gives the same facts.
struct Facts {
  int id, book, ticket, officer, agency, status, ordinance, plate, location, day, minute;
  bool archived, hasOwner;
  int late;  ///< days from the citation to its payment
};
/// The facts of citation `id` (1 to kCitations).
Facts FactsOf(int id);
/// The plate text of plate number `index`: three letters and four digits, one per number.
std::string Plate(int index);

struct Generated {
  int citations = 0, details = 0;
};

/// Writes every generated row into `db` in one transaction (prepared INSERTs).
Generated LoadCitations(sqlite3* db);
/// Writes every generated row into `db` with COPY; the caller sets the sequences after.
Generated CopyCitations(PGconn* db);

}  // namespace bench
