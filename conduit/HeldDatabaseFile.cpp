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
  if (const char* opened = sqlite3_db_filename(db_, "main"); opened && *opened) {
    held_.emplace(opened);
    held_->Learn(true);
  }
  Follow();
}

HeldDatabaseFile::~HeldDatabaseFile() {
  if (!db_) return;
  // The last close of the file copies the -wal into the database file this connection holds:
  // after a restore by copying into place, that is the restored file, and the -wal the old
  // one. Nothing is copied once a name no longer names the file held (nor can SQLite's
  // close then delete the side files another program has made under the names since).
  if (held_) {
    int moved = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) moved = 0;
    held_->Learn(moved == 0);
    if (!held_->Moved().empty()) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  sqlite3_close_v2(db_);
}

void HeldDatabaseFile::Follow() const {
  if (refused_.empty()) FollowDatabaseFile(file_);
}

}  // namespace tw::conduit
