// The process's one ODBC environment (ODBC 3), shared by every connection and freed
// after the last one goes.
#pragma once

#include <sql.h>

#include <memory>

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

}  // namespace tw::odbc
