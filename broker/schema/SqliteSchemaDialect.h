// The schema's SQL for the embedded SQLite database.
#pragma once

#include "broker/schema/SchemaDialect.h"

namespace tw::schema {

/// SQLite forms of the schema statements:
/// - identity columns are INTEGER PRIMARY KEY AUTOINCREMENT (the rowid), so a new row's
///   identity is last_insert_rowid() and is never reused;
/// - text columns are declared COLLATE NOCASE, so they compare without regard to case;
/// - date columns are declared DATETIME and hold ISO texts;
/// - a primary key on other columns becomes a unique index of the same name, so that only
///   identity tables show a key in PRAGMA table_info;
/// - a row version column is kept by triggers;
/// - widening a column rebuilds the table (SQLite cannot alter a column's type).
class SqliteSchemaDialect : public SchemaDialect {
 public:
  std::string_view Name() const override { return "SQLite"; }
  std::string TypeName(const Column& column) const override;
  std::vector<std::string> CreateTableSql(const CreateTable& table) const override;
  std::vector<std::string> AddColumnsSql(const AddColumns& add) const override;
  std::vector<std::string> AlterColumnWidthSql(const AlterColumnWidth& alter,
                                               const TableDef& before) const override;
  std::string AddDaysExpression(std::string_view date, std::string_view days) const override;
  std::string IndexColumnsSql(std::string_view index) const override;

 private:
  /// One column inside CREATE TABLE or ADD COLUMN; `primaryKeyName` names the
  /// identity's key constraint when the table declares one.
  std::string ColumnDefinition(const Column& column, std::string_view primaryKeyName = {}) const;
  /// CREATE TABLE `name` with the columns and key of `table` (nothing else).
  std::string CreateTableText(const CreateTable& table, std::string_view name) const;
  /// What accompanies a created table: its key as a unique index, row-version triggers.
  std::vector<std::string> TableCompanions(const CreateTable& table) const;
};

}  // namespace tw::schema
