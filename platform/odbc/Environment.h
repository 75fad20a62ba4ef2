// The process's one ODBC environment (ODBC 3), shared by every connection and freed
// after the last one goes.
#pragma once

#include <sql.h>

#include <memory>
#include <string>

namespace tw::odbc {

/// An ODBC 3 environment handle; freed on destruction.
class Environment {
 public:
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  /// The shared environment, made on first use.
  static std::shared_ptr<Environment> Shared();
  SQLHENV handle() const { return henv_; }

 private:
  SQLHENV henv_ = SQL_NULL_HENV;
};

/// Whether `driver`, as a connect string's DRIVER names it, is an SQLite driver, which opens
/// a database file itself: its name or the file installed for it (its Driver entry among
/// the installed drivers) speaks of SQLite, whatever the administrator named it.
bool IsSQLiteDriver(const std::string& driver);

}  // namespace tw::odbc
