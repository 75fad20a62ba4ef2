// The embedded database's file as a HotSync works on it: the gate every program passes, and
// its -wal and -shm made, kept to the database file's group and mode, and held for the whole
// HotSync before the ODBC driver's SQLite, which opens the file itself, is let near it.
#pragma once

#include <optional>
#include <string>

#include "common/HeldDatabaseFiles.h"

struct sqlite3;

namespace tw::conduit {

/// The database file held open by this program's own SQLite connection for as long as the
/// object lives. SQLite deletes -wal and -shm when the last connection of the file closes and
/// makes them anew at the next open: held, the files this program made (or found) are the
/// ones the driver works through for the whole HotSync, with the database's group and mode.
/// The driver's SQLite is the same library in this process, so neither connection's close
/// takes the other's locks, and the driver's close, while this one holds the file, is not the
/// last: only this one's close may copy the -wal into the database file, and it does not once
/// the database or a side file was replaced or removed under the HotSync.
class HeldDatabaseFile {
 public:
  /// Passes the gate (one name, an account that may write it: CannotWorkOnDatabase), then
  /// opens `file` without making it, reads it in WAL mode, which makes -wal and -shm when
  /// no program has them, and gives them the database file's group and mode. refused() says
  /// why not; a file SQLite cannot open is left to the driver's open to say so.
  explicit HeldDatabaseFile(const std::string& file);
  ~HeldDatabaseFile();
  HeldDatabaseFile(const HeldDatabaseFile&) = delete;
  HeldDatabaseFile& operator=(const HeldDatabaseFile&) = delete;

  /// Why this account may not work on the file; empty when the gate let it pass.
  const std::string& refused() const { return refused_; }
  /// Gives the side files this program owns the database file's group and mode again (the
  /// administrator may open the database to the group while a HotSync works).
  void Follow() const;

 private:
  std::string file_;
  std::string refused_;
  sqlite3* db_ = nullptr;
  // The files this connection holds, learnt at its open and asked about at its close.
  std::optional<HeldDatabaseFiles> held_;
};

}  // namespace tw::conduit
