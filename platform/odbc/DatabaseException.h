// The exception of the conduit's database classes: what ODBC answered (return code,
// SQLSTATE, native error) and the driver's message.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

#include "common/Error.h"

namespace tw::odbc {

/// A failed ODBC call. number() is the ODBC return code (SQL_ERROR is -1), description()
/// the diagnostic messages joined by "; ", source() what was being done.
class DatabaseException : public tw::Error {
 public:
  DatabaseException(SQLRETURN returnCode, std::string sqlState, int32_t nativeError, std::string message,
                    std::string source);

  SQLRETURN returnCode() const noexcept { return static_cast<SQLRETURN>(number()); }
  /// The five-character SQLSTATE ("HY000", "42P01", ...) of the first error record, or of
  /// the first warning when there is none; this layer's own failures set one too.
  const std::string& sqlState() const noexcept { return sqlState_; }
  int32_t nativeError() const noexcept { return nativeError_; }

  /// Throws a DatabaseException built from the handle's diagnostics when rc is not
  /// SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_NO_DATA.
  static void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what);
  /// Builds the exception from the handle's diagnostic records.
  static DatabaseException FromHandle(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what);

 private:
  std::string sqlState_;
  int32_t nativeError_;
};

}  // namespace tw::odbc
