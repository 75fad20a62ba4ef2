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

}  // namespace tw
