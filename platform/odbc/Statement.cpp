// The ODBC statement: execution, parameter binding and reading values.
#include "platform/odbc/Statement.h"

#include <sqlext.h>

#include "platform/odbc/Database.h"
#include "platform/odbc/DatabaseException.h"

namespace tw::odbc {

namespace {

// SQL_BIT counts as an integer, so a bit column reads and binds as a 64-bit integer.
bool IsIntegerType(SQLSMALLINT t) {
  return t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_BIGINT || t == SQL_TINYINT || t == SQL_BIT;
}

bool IsDecimalType(SQLSMALLINT t) {
  return t == SQL_DOUBLE || t == SQL_FLOAT || t == SQL_REAL || t == SQL_NUMERIC || t == SQL_DECIMAL;
}

bool IsDateType(SQLSMALLINT t) {
  return t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP || t == SQL_TYPE_DATE || t == SQL_DATE ||
         t == SQL_DATETIME;
}

// What one parameter points at while the statement runs.
struct ParamBuffer {
  // SQLBindParameter stores these addresses, not the values, so each buffer must stay in place
  // until SQLExecute has run.
  int64_t integer = 0;
  double decimal = 0;
  std::string text;
  SQL_TIMESTAMP_STRUCT timestamp{};
  SQLLEN indicator = 0;
};

}  // namespace

Statement::Statement(Database& db) : db_(db) {
  // Checked first, so no statement handle is allocated on a closed connection.
  if (!db.IsOpen()) throw DatabaseException(SQL_ERROR, "08003", 0, "The database is not open", "Statement");
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, db.handle(), &hstmt_);
  // Diagnostics are read from the connection handle, because the statement handle was not made.
  DatabaseException::Check(rc, SQL_HANDLE_DBC, db.handle(), "SQLAllocHandle");
  if (db.GetQueryTimeout() > 0) {
    // A driver that cannot time out a query says so with a warning; the statement still runs.
    SQLSetStmtAttr(hstmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(db.GetQueryTimeout())), 0);
  }
}

Statement::~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, hstmt_); }

int64_t Statement::ExecuteDirect(const std::string& sql) {
  CloseCursor();
  // A statement on its own is its own transaction: see RefuseIfMoved.
  if (!db_.InTransaction()) db_.RefuseIfMoved("SQLExecDirect");
  // The text is copied into a terminated, writable SQLCHAR buffer for SQLExecDirect.
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  SQLRETURN rc = SQL_SUCCESS;
  // A statement on its own that meets another program's write lock has written nothing: it is
  // tried again while that program moves on.
  auto run = [&] {
    // The cursor is closed on each attempt, so a retry never meets a cursor left open by the try
    // before.
    CloseCursor();
    rc = SQLExecDirect(hstmt_, text.data(), SQL_NTS);
    DatabaseException::Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLExecDirect");
  };
  // Inside a transaction the statement runs once; WaitForTurn is used only outside one.
  if (db_.InTransaction())
    run();
  else
    db_.WaitForTurn(run, "SQLExecDirect");
  // SQL_NO_DATA, as from a searched UPDATE or DELETE that matched nothing, answers 0 without
  // asking SQLRowCount.
  return rc == SQL_NO_DATA ? 0 : RowsAffected();
}

void Statement::Prepare(const std::string& sql) {
  CloseCursor();
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  DatabaseException::Check(SQLPrepare(hstmt_, text.data(), SQL_NTS), SQL_HANDLE_STMT, hstmt_, "SQLPrepare");
}

int64_t Statement::Execute(const std::vector<Value>& params, const std::vector<SQLSMALLINT>& types) {
  CloseCursor();
  if (!db_.InTransaction()) db_.RefuseIfMoved("SQLExecute");
  // Bindings from an earlier Execute are dropped, so a shorter parameter list leaves no stale
  // marker bound.
  SQLFreeStmt(hstmt_, SQL_RESET_PARAMS);
  // The vector is sized once and never grows, so the addresses handed to SQLBindParameter stay
  // valid.
  std::vector<ParamBuffer> buffers(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const Value& v = params[i];
    ParamBuffer& b = buffers[i];
    // A parameter without a type gets SQL_UNKNOWN_TYPE. That matches none of the type tests, so a
    // null binds as text.
    SQLSMALLINT hint = i < types.size() ? types[i] : SQL_UNKNOWN_TYPE;
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
    SQLULEN size = 0;
    SQLPOINTER data = nullptr;
    SQLLEN capacity = 0;
    auto asText = [&](std::string s) {
      b.text = std::move(s);
      b.indicator = static_cast<SQLLEN>(b.text.size());
      data = b.text.data();
      // The indicator gives the exact length, and the capacity counts the terminator. The column
      // size is at least 1, so an empty text never declares a size of 0.
      capacity = static_cast<SQLLEN>(b.text.size() + 1);
      size = std::max<SQLULEN>(b.text.size(), 1);
    };
    auto asTimestamp = [&](const Timestamp& t) {
      if (db_.IsSQLite()) {
        // SQLite keeps dates as ISO text in the one form every reader of the file expects.
        asText(t.ToString());
        return;
      }
      // Fractions of a second are bound as 0. The size 19 is the length of "YYYY-MM-DD hh:mm:ss".
      b.timestamp = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(t.year), static_cast<SQLUSMALLINT>(t.month),
                                         static_cast<SQLUSMALLINT>(t.day),  static_cast<SQLUSMALLINT>(t.hour),
                                         static_cast<SQLUSMALLINT>(t.minute), static_cast<SQLUSMALLINT>(t.second),
                                         0};
      cType = SQL_C_TYPE_TIMESTAMP;
      sqlType = SQL_TYPE_TIMESTAMP;
      size = 19;
      data = &b.timestamp;
      capacity = sizeof b.timestamp;
      b.indicator = sizeof b.timestamp;
    };
    if (v.isNull()) {
      // A null still needs a C and SQL type. The hint picks them, so a null for an SQL_INTEGER
      // column binds as BIGINT rather than VARCHAR, while on SQLite a null date binds as text.
      b.indicator = SQL_NULL_DATA;
      if (IsIntegerType(hint)) {
        cType = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        data = &b.integer;
      } else if (IsDecimalType(hint)) {
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        data = &b.decimal;
      } else if (IsDateType(hint) && !db_.IsSQLite()) {
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        size = 19;
        data = &b.timestamp;
      } else {
        size = 1;
        data = b.text.data();
      }
    } else if (v.isInteger()) {
      b.integer = v.toInt();
      cType = SQL_C_SBIGINT;
      sqlType = SQL_BIGINT;
      data = &b.integer;
      b.indicator = 0;
    } else if (v.isDouble()) {
      b.decimal = v.toDouble();
      cType = SQL_C_DOUBLE;
      sqlType = SQL_DOUBLE;
      data = &b.decimal;
      b.indicator = 0;
    } else if (v.isTimestamp()) {
      asTimestamp(*v.toTimestamp());
    } else if (IsDateType(hint) && v.toTimestamp()) {
      asTimestamp(*v.toTimestamp());
    } else {
      asText(v.toText());
    }
    // Parameter numbers are 1-based.
    SQLRETURN rc = SQLBindParameter(hstmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size,
                                    digits, data, capacity, &b.indicator);
    DatabaseException::Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLBindParameter");
  }
  SQLRETURN rc = SQL_SUCCESS;
  auto run = [&] {
    CloseCursor();
    rc = SQLExecute(hstmt_);
    DatabaseException::Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLExecute");
  };
  if (db_.InTransaction())
    run();
  else
    db_.WaitForTurn(run, "SQLExecute");
  int64_t rows = rc == SQL_NO_DATA ? 0 : RowsAffected();
  // Bindings are dropped before the buffers are destroyed at return, so the statement keeps no
  // pointers into freed memory.
  SQLFreeStmt(hstmt_, SQL_RESET_PARAMS);
  return rows;
}

int64_t Statement::RowsAffected() {
  SQLLEN rows = -1;
  // -1 when the driver cannot say or the call fails.
  if (!SQL_SUCCEEDED(SQLRowCount(hstmt_, &rows))) return -1;
  return rows;
}

std::vector<ColumnInfo> Statement::Columns() {
  SQLSMALLINT count = 0;
  DatabaseException::Check(SQLNumResultCols(hstmt_, &count), SQL_HANDLE_STMT, hstmt_, "SQLNumResultCols");
  // A statement with no result set has a count of 0 and gives an empty vector.
  std::vector<ColumnInfo> columns(count);
  for (SQLSMALLINT i = 0; i < count; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(hstmt_, i + 1, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
    DatabaseException::Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLDescribeCol");
    columns[i].name = reinterpret_cast<char*>(name);
    columns[i].sqlType = type;
    SQLCHAR text[256] = {0};
    SQLSMALLINT len = 0;
    // Base names are optional: a failing call leaves them empty, as ColumnInfo documents.
    if (SQL_SUCCEEDED(SQLColAttribute(hstmt_, i + 1, SQL_DESC_BASE_TABLE_NAME, text, sizeof text, &len, nullptr)))
      columns[i].baseTable = reinterpret_cast<char*>(text);
    text[0] = 0;
    if (SQL_SUCCEEDED(SQLColAttribute(hstmt_, i + 1, SQL_DESC_BASE_COLUMN_NAME, text, sizeof text, &len, nullptr)))
      columns[i].baseColumn = reinterpret_cast<char*>(text);
  }
  return columns;
}

bool Statement::Fetch() {
  SQLRETURN rc = SQLFetch(hstmt_);
  if (rc == SQL_NO_DATA) return false;
  DatabaseException::Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLFetch");
  return true;
}

// Every column is fetched as text and then converted by its SQL type, so a value's kind follows
// the column type.
Value Statement::GetValue(int column, SQLSMALLINT sqlType) {
  std::string text;
  char chunk[1024];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(hstmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, chunk, sizeof chunk,
                              &indicator);
    // SQL_NO_DATA comes once every piece has been read.
    if (rc == SQL_NO_DATA) break;
    DatabaseException::Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return Value();
    // A long text arrives in pieces, each but the last filling the buffer less its terminator.
    bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof chunk));
    text.append(chunk, more ? sizeof chunk - 1 : static_cast<size_t>(indicator));
    if (!more) break;
  }
  // Integer text is parsed with strtoll; text that does not parse becomes 0.
  if (IsIntegerType(sqlType)) return Value(static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10)));
  if (IsDecimalType(sqlType)) return Value(std::strtod(text.c_str(), nullptr));
  if (IsDateType(sqlType)) {
    // Date text that Parse rejects is kept as text.
    if (auto t = Timestamp::Parse(text)) return Value(*t);
  }
  return Value(std::move(text));
}

// Unlike SQLCloseCursor, SQL_CLOSE with no cursor open is not an error, so it can come before
// every run.
void Statement::CloseCursor() noexcept { SQLFreeStmt(hstmt_, SQL_CLOSE); }

}  // namespace tw::odbc
