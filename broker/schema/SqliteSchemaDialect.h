// The schema's SQL for the embedded SQLite database.
#pragma once

#include "broker/schema/SchemaDialect.h"

namespace tw::schema {

/// SQLite forms of the schema statements:
/// - identity columns are INTEGER PRIMARY KEY AUTOINCREMENT (the rowid), so a new row's
///   identity is last_insert_rowid() and is never reused;
/// - text columns are declared COLLATE NOCASE, so they compare without regard to case
///   (a text declared exact is not);
/// - date columns are declared DATETIME and hold ISO texts;
/// - a primary key on other columns becomes a unique index of the same name, so that only
///   identity tables show a key in PRAGMA table_info;
/// - a row version column is kept by triggers;
/// - widening a column or making a text exact rebuilds the table (SQLite cannot alter a
///   column's type).
class SqliteSchemaDialect : public SchemaDialect {
 public:
  std::string_view Name() const override { return "SQLite"; }
  std::string TypeName(const Column& column) const override;
  std::vector<std::string> CreateTableSql(const CreateTable& table) const override;
  std::vector<std::string> AddColumnsSql(const AddColumns& add) const override;
  std::vector<std::string> AlterColumnWidthSql(const AlterColumnWidth& alter,
                                               const TableDef& before) const override;
  /// Rebuilds the table with the column declared without NOCASE.
  std::vector<std::string> ExactTextSql(const TableDef& before, std::string_view column) const override;
  std::string AddDaysExpression(std::string_view date, std::string_view days) const override;
  std::string IndexColumnsSql(std::string_view index) const override;
  std::string IndexExistsSql(std::string_view index) const override;
  std::string TableExistsSql(std::string_view table) const override;
  std::string TableNamesSql() const override;
  /// The prefix index is a plain index on the column: its NOCASE collation lets LIKE use it.
  std::string PrefixIndexSql(const SearchedPrefix& prefix) const override;
  std::string TextIndexStateSql(const SearchedTexts& texts) const override;
  int TextIndexObjects(const SearchedTexts& texts) const override;
  std::vector<std::vector<std::string>> TextIndexStartSql(const SearchedTexts& texts) const override;
  int TextIndexSecondsPerMillionRows() const override { return 20; }
  std::vector<std::string> DropSearchIndexesSql() const override;
  /// An FTS5 table of the searched columns with the trigram tokenizer, its content read
  /// from the table itself, kept in step by triggers; filled in steps.
  bool FillsTextIndexInSteps() const override { return true; }
  std::vector<std::string> TextIndexFillSql(const SearchedTexts& texts, int64_t after,
                                            std::optional<int64_t> upTo) const override;

 private:
  /// The triggers that keep the text index of `texts` in step with its table: for rows whose
  /// key is at most `upTo`, or for every row.
  std::vector<std::string> TextIndexTriggersSql(const SearchedTexts& texts, std::optional<int64_t> upTo) const;
  /// DROP TRIGGER IF EXISTS of one of those triggers ("Insert", "Delete" or "Update").
  std::string DropTriggerSql(const SearchedTexts& texts, const char* kind) const;
  /// The statements that drop the text index of `texts` and its triggers, where present.
  std::vector<std::string> DropTextIndexSql(const SearchedTexts& texts) const;
  /// One column inside CREATE TABLE or ADD COLUMN; `primaryKeyName` names the
  /// identity's key constraint when the table declares one.
  std::string ColumnDefinition(const Column& column, std::string_view primaryKeyName = {}) const;
  /// CREATE TABLE `name` with the columns and key of `table` (nothing else).
  std::string CreateTableText(const CreateTable& table, std::string_view name) const;
  /// What accompanies a created table: its key as a unique index, row-version triggers.
  std::vector<std::string> TableCompanions(const CreateTable& table) const;
  /// The statements that remake the table `before` in the form `after` (the same columns,
  /// other types), keeping its rows, identity counter, key and indexes.
  std::vector<std::string> RebuildSql(const TableDef& before, const CreateTable& after) const;
};

}  // namespace tw::schema
