// The run's one database connection, open for the length of OpenConduit.
#pragma once

#include <memory>
#include <string>

#include "conduit/HeldDatabaseFile.h"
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
  /// Holds the embedded database's `file` for the whole run, before the driver opens it
  /// (HeldDatabaseFile); answers why this account may not work on it, empty when it may.
  std::string HoldDatabaseFile(const std::string& file);
  /// The held file's side files to its group and mode again; nothing when none is held.
  void FollowDatabaseFile() const;
  /// True on the embedded SQLite database (the few statements that differ ask).
  bool sqlite() const { return db_.IsOpen() && db_.IsSQLite(); }

 private:
  // Declared first, so it is let go after the driver's connection has closed.
  std::unique_ptr<HeldDatabaseFile> file_;
  odbc::Database db_;
};

}  // namespace tw::conduit
