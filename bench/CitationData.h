// The generated desktop database the benchmarks share: a million citations (fewer with
// TARNWICK_BENCH_CITATIONS) with their transactions, officers, ordinances, locations and
// owners, written straight into a database that already holds the current schema. A
// profile gives other proportions: LargeCityYear() is a large city's year with its
// court payments and miscellaneous receipts.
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

/// The size and span of a generated database and the kinds of rows it holds beyond the
/// citations and their own transactions.
struct Profile {
  int citations;    ///< citations numbered 1 to citations
  double firstDay;  ///< the date of the first citations
  int days;         ///< citations fall on firstDay to firstDay + days - 1
  int receipts = 0;  ///< miscellaneous receipts (transactions of no citation)
  /// Payments of citations settled through court come by PA cheque (their voids too).
  bool paCheques = false;
  /// A citation paid after its notice date keeps the notice date.
  bool paidNotices = false;
  /// When above 0, about this many citations are closed (fully paid, void, cancelled or paid
  /// through court), one in every citations / closed by number, so evenly over the span; a
  /// citation that would otherwise be closed stays open as DMV responded.
  int closed = 0;
};
/// The shared database: kCitations over 2021-2024, no PA cheques, receipts or paid notices.
Profile DefaultProfile();
/// A large city's year: 2,500,000 citations (TARNWICK_BENCH_CITATIONS shrinks them, and the
/// receipts in proportion) over the twelve months of 2024 in three agencies, 50,000
/// miscellaneous receipts, PA cheques and paid notices.
Profile LargeCityYear();

/// What one generated citation is made from; the same id gives the same facts.
struct Facts {
  int id, book, ticket, officer, agency, status, ordinance, plate, location, day, minute;
  bool archived, hasOwner;
  int late;  ///< days from the citation to its payment
};
/// The facts of citation `id` (1 to the profile's citations).
Facts FactsOf(int id, const Profile& profile = DefaultProfile());
/// The plate text of plate number `index`: three letters and four digits, one per number.
std::string Plate(int index);

struct Generated {
  int citations = 0, details = 0;  ///< details include the receipts
  int receipts = 0;
};

/// Writes every generated row into `db` in one transaction (prepared INSERTs).
Generated LoadCitations(sqlite3* db, const Profile& profile = DefaultProfile());
/// Writes every generated row into `db` with COPY; the caller sets the sequences after.
Generated CopyCitations(PGconn* db, const Profile& profile = DefaultProfile());
/// Adds the citations numbered `first` to `last` (beyond kCitations: a database that has
/// kept more years), without transactions, as LoadCitations and CopyCitations write them.
Generated LoadMoreCitations(sqlite3* db, int first, int last);
Generated CopyMoreCitations(PGconn* db, int first, int last);

}  // namespace bench
