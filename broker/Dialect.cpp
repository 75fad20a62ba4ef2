// Dialect: choosing the SQL forms of a backend.
#include "broker/Dialect.h"

#include "broker/PostgresDialect.h"
#include "broker/SqliteDialect.h"
#include "broker/SqlLiterals.h"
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

std::string Dialect::PlainContainsText(std::string_view column, const Variant& text) {
  return SubstituteParms(std::string(column) + " like '%' || ? || '%'", {text});
}

std::string Dialect::PlainStartsWithText(std::string_view column, const Variant& text) {
  return std::string(column) + " like" + SqlLike(text);
}

const Dialect& Dialect::For(const ado::Connection& connection) { return For(connection.backend()); }

}  // namespace tw
