// The shared ODBC environment.
#include "platform/odbc/Environment.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

#include "platform/odbc/DatabaseException.h"

namespace tw::odbc {

Environment::Environment() {
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv_);
  // No handle exists to read diagnostics from, so the exception is built by hand.
  if (!SQL_SUCCEEDED(rc)) throw DatabaseException(rc, "HY001", 0, "Could not allocate the ODBC environment", "ODBC");
  // ODBC 3 behaviour has to be declared on the environment before any connection handle is
  // allocated from it.
  rc = SQLSetEnvAttr(henv_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(rc)) {
    // The exception is built while the handle still holds its diagnostics. The handle is then
    // freed here, because a throwing constructor never reaches the destructor.
    auto e = DatabaseException::FromHandle(rc, SQL_HANDLE_ENV, henv_, "SQLSetEnvAttr");
    SQLFreeHandle(SQL_HANDLE_ENV, henv_);
    throw e;
  }
}

Environment::~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, henv_); }

// Only a weak reference is kept, so the environment is freed when its last holder lets go, and a
// later call makes a new one. The mutex keeps two threads from making two at once.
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

namespace {

bool SpeaksOfSQLite(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("sqlite") != std::string::npos;
}

}  // namespace

bool IsSQLiteDriver(const std::string& driver) {
  if (SpeaksOfSQLite(driver)) return true;
  std::shared_ptr<Environment> env = Environment::Shared();
  SQLCHAR name[256];
  SQLCHAR attributes[4096];
  SQLSMALLINT nameLength = 0, attributesLength = 0;
  // SQL_FETCH_FIRST starts the list of installed drivers, and SQL_FETCH_NEXT walks it until the
  // call stops succeeding.
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
       SQL_SUCCEEDED(SQLDrivers(env->handle(), direction, name, sizeof name, &nameLength, attributes,
                                sizeof attributes, &attributesLength));
       direction = SQL_FETCH_NEXT) {
    // The name must match exactly, case included.
    if (reinterpret_cast<const char*>(name) != driver) continue;
    // "Key=value" pairs, each ended by a NUL.
    std::string_view list(reinterpret_cast<const char*>(attributes),
                          std::clamp<size_t>(attributesLength, 0, sizeof attributes - 1));
    while (!list.empty()) {
      const std::string_view entry = list.substr(0, list.find('\0'));
      if (entry.starts_with("Driver=") && SpeaksOfSQLite(entry.substr(7))) return true;
      // Skips the entry and its NUL. std::min keeps a last entry without a NUL from overrunning
      // the view.
      list.remove_prefix(std::min(list.size(), entry.size() + 1));
    }
    // Only the first installed driver of that name is consulted.
    return false;
  }
  return false;
}

}  // namespace tw::odbc
