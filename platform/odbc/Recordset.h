// A recordset over one table for the conduit (in place of MFC's CRecordset): its rows
// read when it opens, fields by column name, and AddNew / Edit / Update / Delete written
// back as parameterised INSERT, UPDATE and DELETE.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/odbc/Statement.h"
#include "platform/odbc/Value.h"

namespace tw::odbc {

class Database;

/// Rows of one query over one table. Every value written goes to the database as a bound
/// parameter, never as text in the statement.
class Recordset {
 public:
  explicit Recordset(Database& db);
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  /// Runs the query and reads all its rows, positioned on the first. The table that AddNew,
  /// Edit and Delete write is `table`, or when empty the base table of the first column;
  /// Edit and Delete find their row by `keyColumn`.
  void Open(const std::string& sql, const std::string& table = {}, const std::string& keyColumn = "UniqueID");
  void Close() noexcept;
  bool IsOpen() const { return open_; }

  /// True when there is no current row (past the last, or no rows).
  bool IsEOF() const { return position_ >= rows_.size(); }
  void MoveNext();
  void MoveFirst() { position_ = 0; }
  size_t GetRecordCount() const { return rows_.size(); }

  /// The columns of the result.
  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  /// Whether the result has a column of that name (case-insensitive).
  bool HasField(const std::string& name) const;
  /// The value of a column of the current row, or of the row being added or edited.
  /// Throws tw::Error (SubscriptOutOfRange) for an unknown name.
  const Value& GetFieldValue(const std::string& name) const;
  /// Sets a column of the row being added or edited.
  void SetFieldValue(const std::string& name, Value value);
  /// Sets a column to null. On a new row a null column is left out of the INSERT, so that
  /// the column's default (an identity key) applies.
  void SetFieldNull(const std::string& name) { SetFieldValue(name, Value()); }

  /// Starts a new row, every column null.
  void AddNew();
  /// Starts editing the current row.
  void Edit();
  /// Writes the new row (INSERT of the columns set) or the edited row (UPDATE of the
  /// columns changed, found by its key). An edit that finds no row throws.
  void Update();
  /// Leaves AddNew or Edit without writing.
  void CancelUpdate() noexcept;
  /// Deletes the current row from the table; the recordset moves to the row after it.
  void Delete();

  /// The table written to (as named to Open or found from the columns).
  const std::string& TableName() const { return table_; }

 private:
  enum class EditMode { None, Adding, Editing };
  // The first column of that name (case-insensitive); Columns().size() when none has it.
  size_t Find(const std::string& name) const;
  size_t Index(const std::string& name) const;
  std::string Quote(const std::string& identifier) const;
  std::string WriteColumn(size_t i) const;
  void RequireTable(const char* what) const;
  size_t KeyIndex(const char* what) const;

  Database& db_;
  bool open_ = false;
  std::string table_;
  std::string key_;
  std::vector<ColumnInfo> columns_;
  std::vector<std::vector<Value>> rows_;
  size_t position_ = 0;
  EditMode mode_ = EditMode::None;
  std::vector<Value> buffer_;
  std::vector<bool> dirty_;
};

}  // namespace tw::odbc
