// The embedded database's file held by this program's SQLite for the length of a HotSync.
#include "conduit/HeldDatabaseFile.h"

#include <sqlite3.h>

#include "common/SharedDatabaseFile.h"
#include "platform/odbc/Database.h"

namespace tw::conduit {

HeldDatabaseFile::HeldDatabaseFile(const std::string& file) : file_(file) {
  refused_ = CannotWorkOnDatabase(file_);
  if (!refused_.empty()) return;
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, odbc::Database::kSQLiteBusyTimeoutMs);
  // Every program opens the file in WAL mode; the read makes -wal and -shm where none are.
  (void)sqlite3_exec(db_, "PRAGMA journal_mode=WAL; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  Follow();
}

HeldDatabaseFile::~HeldDatabaseFile() {
  if (db_) sqlite3_close_v2(db_);
}

void HeldDatabaseFile::Follow() const {
  if (refused_.empty()) FollowDatabaseFile(file_);
}

}  // namespace tw::conduit
