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
  std::string DaysBetween(std::string_view from, std::string_view to) const override;
  std::string DateOnly(std::string_view date) const override;
  std::string DatePart(std::string_view part, std::string_view date) const override;
  std::string TimePart(std::string_view part, std::string_view time) const override;
  /// A transaction-level advisory lock on `key`.
  std::string TransactionLockSql(int64_t key) const override;
  std::string RowLockSuffix() const override;
  std::string TransactionLockWaitSql(int32_t milliseconds) const override;
  /// pg_try_advisory_xact_lock on `key`.
  bool TryTransactionLock(ado::Connection& connection, int64_t key) const override;
  /// The session's advisory lock of the key (pg_try_advisory_lock).
  std::unique_ptr<SessionLock> TrySessionLock(ado::Connection& connection, int64_t key) const override;
  /// SQLSTATE 55P03 (lock_not_available).
  bool IsLockTimeout(const Error& error) const override;
  std::string NumberList(const std::vector<int32_t>& numbers) const override;
  std::string NumbersFromParameter(std::string_view alias) const override;
  std::string AmongNumbersParameter(std::string_view column) const override;
  /// ILIKE on the column's text (what citext's LIKE compares), which its pg_trgm index
  /// serves; the plain LIKE when the text has no three characters in a row other than "%"
  /// and "_", where a trigram index cannot narrow anything.
  std::string ContainsText(std::string_view table, std::string_view qualifier, std::string_view column,
                           const Variant& text) const override;
  /// lower(column::text) LIKE lower('text%'), which the column's text_pattern_ops index
  /// serves and which is what citext's LIKE compares.
  std::string StartsWithText(std::string_view column, const Variant& text) const override;
};

}  // namespace tw
