// SqliteDialect: the SQL forms of SQLite.
#include "broker/SqliteDialect.h"

#include "broker/schema/SqliteSchemaDialect.h"
#include "common/Error.h"
#include "platform/ado/AdoTypes.h"

namespace tw {

const schema::SchemaDialect& SqliteDialect::Schema() const {
  static const schema::SqliteSchemaDialect schema;
  return schema;
}

bool SqliteDialect::IsMissingTable(const Error& error) const {
  // SQLite has no error code of its own for it: its message names the case.
  return error.number() == ado::errors::ProviderError && error.description().starts_with("no such table:");
}

// Dates are ISO texts: julianday and strftime read them.
std::string SqliteDialect::DaysBetween(std::string_view from, std::string_view to) const {
  return "CAST(julianday(date(" + std::string(to) + ")) - julianday(date(" + std::string(from) + ")) AS INTEGER)";
}

std::string SqliteDialect::DateOnly(std::string_view date) const { return "date(" + std::string(date) + ")"; }

std::string SqliteDialect::DatePart(std::string_view part, std::string_view date) const {
  const char* format = part == "year" ? "%Y" : part == "month" ? "%m" : "%d";
  return "CAST(strftime('" + std::string(format) + "', " + std::string(date) + ") AS INTEGER)";
}

// Times are ISO texts too ("1899-12-30 14:30:00" on day 0).
std::string SqliteDialect::TimePart(std::string_view part, std::string_view time) const {
  const char* format = part == "hour" ? "%H" : "%M";
  return "CAST(strftime('" + std::string(format) + "', " + std::string(time) + ") AS INTEGER)";
}

// The broker begins every transaction IMMEDIATE: a second writer waits at its BEGIN until
// the first has ended, before it can read anything.
std::string SqliteDialect::TransactionLockSql(int64_t) const { return {}; }

// The broker's transaction begins IMMEDIATE: it holds the database's write lock already.
std::string SqliteDialect::RowLockSuffix() const { return {}; }

}  // namespace tw
