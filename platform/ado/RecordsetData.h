// The rows, columns and pending edits that a recordset shares with its clones, and the
// statements that write a row back to its base table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"

namespace ado {

/// Changes made to one row and not yet written.
struct PendingEdit {
  int32_t row = -1;
  /// A row added by AddNew and not yet inserted.
  bool isNew = false;
  /// The columns set, in the order they were first set, with their values before.
  std::vector<int32_t> columns;
  std::vector<tw::Variant> originals;

  /// The value a column had before the edit; nullptr when the edit has not touched it.
  const tw::Variant* original(int32_t column) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == column) return &originals[i];
    return nullptr;
  }
};

/// How the recordset's columns map onto one base table.
struct TablePlan {
  TableInfo info;
  /// The recordset columns read from this table.
  std::vector<int32_t> fields;
  /// For each key column of the table, the recordset column holding it (-1 when none does).
  std::vector<int32_t> keyFields;
  /// The recordset column holding the identity (-1 when none does).
  int32_t identityField = -1;
  /// The UPDATE texts written so far, by the columns they set (each with whether its
  /// original value is compared as a moment): a walk over many rows builds its text once.
  std::map<std::vector<int32_t>, std::string> updateSql;
  /// The DELETE texts written so far, by which of the columns compared are compared as
  /// moments: a purge of many rows builds its text once.
  std::map<std::vector<int32_t>, std::string> deleteSql;
};

/// State shared by a recordset and its clones.
struct RecordsetData {
  std::shared_ptr<Connection> connection;
  std::string source;
  QueryResult result;
  /// One flag per stored row: deleted rows stay in the store but are never shown.
  std::vector<uint8_t> deleted;
  /// Bumped whenever rows are added or deleted, so that clones rebuild their views.
  uint64_t generation = 0;
  /// Bumped whenever a stored value changes, so that fields read it anew.
  uint64_t version = 1;
  std::vector<PendingEdit> edits;
  /// Starts an edit of `row` (not yet in `edits`) and answers it; its lists reuse the memory
  /// of edits dropped before, so that a walk editing row after row allocates nothing for them.
  PendingEdit& startEdit(int32_t row, bool isNew);
  std::vector<std::unique_ptr<TablePlan>> plans;

  const std::vector<ColumnInfo>& columns() const { return result.columns; }
  tw::Variant value(int32_t r, int32_t c) const { return result.rows.get(static_cast<size_t>(r), static_cast<size_t>(c)); }
  void setValue(int32_t r, int32_t c, const tw::Variant& v) {
    result.rows.set(static_cast<size_t>(r), static_cast<size_t>(c), v);
    ++version;
  }
  int32_t rowCount() const { return static_cast<int32_t>(result.rows.rows()); }

  PendingEdit* findEdit(int32_t row) {
    for (auto& edit : edits)
      if (edit.row == row) return &edit;
    return nullptr;
  }
  void dropEdit(int32_t row);
  /// Puts the values a pending edit replaced back into its row.
  void restore(const PendingEdit& edit);

  /// Writes a pending edit: an INSERT for a new row (reading back what the database
  /// filled in), otherwise an UPDATE of the changed columns found by key and original
  /// values. Raises RowChanged / RowNotUnique when the row is not found exactly once;
  /// nothing is written then.
  void write(PendingEdit& edit);
  /// Deletes a row from its base table, found by its key and the original values of
  /// every column read from that table. Raises RowChanged when another user changed or
  /// deleted the row since it was read (RowNotUnique as write does); nothing is deleted then.
  void remove(int32_t row, const PendingEdit* edit);

 private:
  // The lists of dropped edits, cleared, kept for the next ones.
  std::vector<PendingEdit> spareEdits_;
  // What update() works with, kept from row to row so that it allocates once.
  struct UpdateScratch {
    std::vector<int32_t> changed, checked, shape;
    std::vector<TablePlan*> tables;
    std::vector<tw::Variant> params;
  } scratch_;
  TablePlan& plan(const std::string& table);
  void update(PendingEdit& edit);
  void insert(PendingEdit& edit);
  // The one base table of the recordset's columns; raises when there is none or several.
  std::string onlyTable(const char* action) const;
  // Appends "key=? AND col IS ? ..." locating the row by key (and the original values
  // of `checked`), or by the original values of every column of a table without key; with
  // no `sql`, only the parameters.
  void appendLocator(std::string* sql, std::vector<tw::Variant>& params, const TablePlan& table,
                     int32_t row, const PendingEdit* edit, const std::vector<int32_t>& checked,
                     Provider& provider);
};

}  // namespace ado
