// The tables that the schema steps build, found by replaying the steps' statements:
// what a table looks like at any point of the step list, and at its end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/schema/SchemaModel.h"

namespace tw::schema {

/// One table as the steps have built it so far.
struct TableDef {
  std::string name;
  std::vector<Column> columns;
  std::optional<PrimaryKey> primaryKey;
  std::vector<CreateIndex> indexes;

  /// The column of that name, compared without regard to case; null when absent.
  const Column* FindColumn(std::string_view column) const;
  /// The identity column; null when the table has none.
  const Column* Identity() const;
};

/// Table definitions built by applying schema statements in order. Names are
/// compared without regard to case, as the database compares them.
class TableCatalog {
 public:
  /// The tables after every step of the schema (the current version's tables).
  static TableCatalog Final();
  /// The tables as the step at `stepIndex` of SchemaSteps() meets them.
  static TableCatalog Before(std::size_t stepIndex);

  /// Applies a statement's effect on the tables; data statements change none.
  /// Throws tw::Error when the statement does not fit the tables (an unknown table or
  /// column, a table or column that exists already, a narrowing or a non-text width).
  void Apply(const Statement& statement);
  /// Applies every statement of a script step; seed steps and marks change no table.
  void Apply(const Step& step);

  /// The table of that name; null when absent.
  const TableDef* Find(std::string_view table) const;
  /// Every table, in the order of creation.
  const std::vector<TableDef>& Tables() const { return tables_; }

 private:
  TableDef& Require(std::string_view table);

  std::vector<TableDef> tables_;
};

/// True when the two names are equal without regard to (ASCII) case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace tw::schema
