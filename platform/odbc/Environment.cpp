// The shared ODBC environment.
#include "platform/odbc/Environment.h"

#include <sqlext.h>

#include <mutex>

#include "platform/odbc/DatabaseException.h"

namespace tw::odbc {

Environment::Environment() {
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv_);
  if (!SQL_SUCCEEDED(rc)) throw DatabaseException(rc, "HY001", 0, "Could not allocate the ODBC environment", "ODBC");
  rc = SQLSetEnvAttr(henv_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(rc)) {
    auto e = DatabaseException::FromHandle(rc, SQL_HANDLE_ENV, henv_, "SQLSetEnvAttr");
    SQLFreeHandle(SQL_HANDLE_ENV, henv_);
    throw e;
  }
}

Environment::~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, henv_); }

std::shared_ptr<Environment> Environment::Shared() {
  static std::mutex mutex;
  static std::weak_ptr<Environment> current;
  std::lock_guard lock(mutex);
  auto env = current.lock();
  if (!env) {
    env = std::make_shared<Environment>();
    current = env;
  }
  return env;
}

}  // namespace tw::odbc
