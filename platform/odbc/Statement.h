// One ODBC statement handle: direct or prepared execution with bound parameters, and
// column descriptions and values of its result.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/odbc/Value.h"

namespace tw::odbc {

class Database;

/// A result column as the driver describes it.
struct ColumnInfo {
  std::string name;
  /// The table and column it was read from; empty for an expression or when the driver
  /// does not say.
  std::string baseTable;
  std::string baseColumn;
  SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
};

/// A statement on an open Database, with the database's query time-out; freed on
/// destruction. Texts travel as UTF-8.
class Statement {
 public:
  explicit Statement(Database& db);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  /// Runs sql at once; answers the rows changed (-1 when unknown).
  int64_t ExecuteDirect(const std::string& sql);
  /// Prepares sql with "?" parameter markers.
  void Prepare(const std::string& sql);
  /// Binds params to the markers in order and runs the prepared statement; answers the rows
  /// changed. types, when given, names each parameter's SQL type (SQL_INTEGER, …), which a
  /// null needs on a typed database; otherwise it follows from the value.
  int64_t Execute(const std::vector<Value>& params, const std::vector<SQLSMALLINT>& types = {});

  /// The columns of the current result.
  std::vector<ColumnInfo> Columns();
  /// Moves to the next row of the result; false past the last.
  bool Fetch();
  /// The value of a column (0-based) of the current row, read by the column's SQL type.
  Value GetValue(int column, SQLSMALLINT sqlType);
  /// Ends the current result so the statement can run again.
  void CloseCursor() noexcept;

  SQLHSTMT handle() const { return hstmt_; }

 private:
  int64_t RowsAffected();

  Database& db_;
  SQLHSTMT hstmt_ = SQL_NULL_HSTMT;
};

}  // namespace tw::odbc
