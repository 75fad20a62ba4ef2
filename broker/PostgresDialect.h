// PostgresDialect: the SQL forms of a PostgreSQL server shared by the agency.
#pragma once

#include "broker/Dialect.h"

namespace tw {

/// The dialect of PostgreSQL.
class PostgresDialect final : public Dialect {
 public:
  std::string_view Name() const override { return "PostgreSQL"; }
  ado::Backend backend() const override { return ado::Backend::PostgreSQL; }
  const schema::SchemaDialect& Schema() const override;
  /// SQLSTATE 42P01 (undefined_table).
  bool IsMissingTable(const Error& error) const override;
};

}  // namespace tw
