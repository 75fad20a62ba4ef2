// Dialect: choosing the SQL forms of a backend.
#include "broker/Dialect.h"

#include "broker/SqliteDialect.h"
#include "broker/schema/SqliteSchemaDialect.h"
#include "common/Error.h"
#include "platform/ado/Connection.h"

namespace tw {

const Dialect& Dialect::For(ado::Backend backend) {
  static const SqliteDialect sqlite;
  switch (backend) {
    case ado::Backend::SQLite: return sqlite;
    case ado::Backend::PostgreSQL: break;
  }
  throw Error(err::NotSupported, "The broker has no SQL dialect for this database yet", "TarnwickDB");
}

const Dialect& Dialect::For(const ado::Connection& connection) { return For(connection.backend()); }

const schema::SchemaDialect& SqliteDialect::Schema() const {
  static const schema::SqliteSchemaDialect schema;
  return schema;
}

bool SqliteDialect::IsMissingTable(const Error& error) const {
  // SQLite has no error code of its own for it: its message names the case.
  return error.number() == ado::errors::ProviderError && error.description().starts_with("no such table:");
}

}  // namespace tw
