// Dialect: choosing the SQL forms of a backend.
#include "broker/Dialect.h"

#include "broker/PostgresDialect.h"
#include "broker/SqliteDialect.h"
#include "broker/schema/SchemaDialect.h"
#include "common/Error.h"
#include "platform/ado/Connection.h"

namespace tw {

const Dialect& Dialect::For(ado::Backend backend) {
  static const SqliteDialect sqlite;
  static const PostgresDialect postgres;
  switch (backend) {
    case ado::Backend::SQLite: return sqlite;
    case ado::Backend::PostgreSQL: return postgres;
  }
  throw Error(err::NotSupported, "The broker has no SQL dialect for this database", "TarnwickDB");
}

std::string Dialect::AddDays(std::string_view date, std::string_view days) const {
  return Schema().AddDaysExpression(date, days);
}

const Dialect& Dialect::For(const ado::Connection& connection) { return For(connection.backend()); }

}  // namespace tw
