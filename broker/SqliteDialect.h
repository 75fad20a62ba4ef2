// SqliteDialect: the SQL forms of the embedded SQLite database.
#pragma once

#include "broker/Dialect.h"

namespace tw {

/// The dialect of SQLite.
class SqliteDialect final : public Dialect {
 public:
  std::string_view Name() const override { return "SQLite"; }
  ado::Backend backend() const override { return ado::Backend::SQLite; }
  const schema::SchemaDialect& Schema() const override;
  bool IsMissingTable(const Error& error) const override;
};

}  // namespace tw
