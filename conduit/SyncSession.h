// The run's one database connection, open for the length of OpenConduit.
#pragma once

#include <string>

#include "platform/odbc/Database.h"

namespace tw::conduit {

class SyncSession {
 public:
  SyncSession() = default;
  /// Closes the connection.
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  odbc::Database& db() { return db_; }
  /// True on the embedded SQLite database (the few statements that differ ask).
  bool sqlite() const { return db_.IsOpen() && db_.IsSQLite(); }

 private:
  odbc::Database db_;
};

}  // namespace tw::conduit
