// Reads an ODBC handle's diagnostic records into a DatabaseException.
#include "platform/odbc/DatabaseException.h"

#include <sqlext.h>

namespace tw::odbc {

// The return code is passed to tw::Error as its number, which returnCode() casts back. The
// SQLSTATE and native error are kept only in this class.
DatabaseException::DatabaseException(SQLRETURN returnCode, std::string sqlState, int32_t nativeError,
                                     std::string message, std::string source)
    : tw::Error(returnCode, std::move(message), std::move(source)),
      sqlState_(std::move(sqlState)),
      nativeError_(nativeError) {}

DatabaseException DatabaseException::FromHandle(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                                                std::string_view what) {
  std::string state, message;
  SQLINTEGER native = 0;
  // Records are numbered from 1. The loop stops at the first call that does not succeed, normally
  // SQL_NO_DATA past the last record. With a null handle it never runs, and the state stays empty.
  for (SQLSMALLINT i = 1; handle; ++i) {
    // Five SQLSTATE characters and a terminator.
    SQLCHAR st[6] = {0};
    SQLCHAR text[1024] = {0};
    SQLINTEGER nat = 0;
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRec(handleType, handle, i, st, &nat, text, sizeof text, &len);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
    // unixODBC may put a warning ("01…") before the error itself: the error's state is
    // the one a caller tests.
    std::string thisState = reinterpret_cast<char*>(st);
    // A later record's state replaces the kept one only when the kept one is an "01" warning and
    // the new one is not. For example, records "01004" then "42S02" give "42S02" and its native
    // error, while "42S02" then "01004" keep "42S02".
    if (state.empty() || (state.rfind("01", 0) == 0 && thisState.rfind("01", 0) != 0)) {
      state = thisState;
      native = nat;
    }
    if (!message.empty()) message += "; ";
    message += reinterpret_cast<char*>(text);
  }
  // With no records the message names the step and the code, e.g. "SQLExecute failed (ODBC return
  // code -1)", and the SQLSTATE stays empty.
  if (message.empty()) message = std::string(what) + " failed (ODBC return code " + std::to_string(rc) + ")";
  return DatabaseException(rc, state, native, message, std::string(what));
}

void DatabaseException::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
  // SQL_NO_DATA is not a failure here, so fetching past the last row or running a searched UPDATE
  // that matches nothing does not throw.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
  throw FromHandle(rc, handleType, handle, what);
}

}  // namespace tw::odbc
