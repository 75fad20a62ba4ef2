// PostgresDialect: the SQL forms of PostgreSQL.
#include "broker/PostgresDialect.h"

#include "broker/schema/PostgresSchemaDialect.h"
#include "common/Error.h"
#include "platform/ado/Provider.h"

namespace tw {

const schema::SchemaDialect& PostgresDialect::Schema() const {
  static const schema::PostgresSchemaDialect schema;
  return schema;
}

bool PostgresDialect::IsMissingTable(const Error& error) const {
  const auto* database = dynamic_cast<const ado::DatabaseError*>(&error);
  return database && database->sqlState() == "42P01";
}

}  // namespace tw
